// The track list: one track a line, "NUMBER SOURCE LOOP [INTRO]
// [KEY=VALUE ...]", read whole and judged before anything is converted.
// Pure: the sources are only named here; whether they can be read is the
// driver's question, whose answer is a list_error too.
//
// The text is UTF-8, after an optional byte order mark; lines end in LF or
// CR LF, the last one perhaps in neither. Blank lines are skipped, and "#"
// at the start of a line or after a blank starts a comment. Fields are
// separated by blanks (spaces or tabs); a field in double quotes may hold
// blanks, "#" and, as \", quotes. Any other backslash is itself, inside
// quotes or out, as in a Windows path ("C:\Music\a b.flac", "\\server\x").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pack/loop_point.hpp"
#include "track/track_check.hpp"

// The highest track number a pack can hold.
inline constexpr unsigned highest_track_number = 65535;

// A field as the list wrote it: its text, quotes and escapes undone, and
// the column (in characters, from 1) where it starts.
struct list_field {
    std::string text;
    unsigned column = 0;
    bool quoted = false;
};

struct track_entry {
    unsigned line = 0;
    unsigned number = 0;
    list_field number_field{};
    list_field source{};
    list_field loop_field{};
    // In frames at 44.1 kHz from the start of the source.
    std::uint32_t loop = 0;
    playing plays = playing::loops;
    loop_choice choice = loop_choice::as_written;
    std::optional<list_field> intro{};
    // The options after LOOP and INTRO, in frames at 44.1 kHz of the
    // source: where the track begins (`start=TIME`) and ends (`end=TIME`),
    // and how long its level rises from silence (`fade-in=TIME`) and falls
    // to it (`fade-out=TIME`); then its change of level (`gain=-6dB`).
    std::optional<std::uint32_t> start{}, end{}, fade_in{}, fade_out{};
    std::optional<double> gain_db{};
    unsigned end_column = 0, fade_column = 0;
};

enum class list_problem {
    not_utf8,           // at the first byte that is no UTF-8
    control_character,  // a byte below 0x20 other than a tab
    unclosed_quote,     // at the opening quote
    quote_inside_field, // a `"` in a field that does not start with one
    text_after_quote,   // the closing quote is not followed by a blank
    empty_name,         // `""` as SOURCE or INTRO
    no_source,          // at the end of the line
    no_loop,            // at the end of the line
    too_many_fields,    // at the fifth field
    bad_number,         // `field` is no decimal number
    number_too_large,   // above highest_track_number
    bad_loop,           // `field`, and `loop` says why
    duplicate_number,   // at the number; `other_line` has it first
    unreadable,         // a SOURCE or INTRO that can't be read: `errno_value`,
                        // and `other_file`, its name in the other Unicode
                        // form, where the folder holds that
    own_file,           // a SOURCE or INTRO that is `other_file`, which the
                        // pack writes
    no_loop_of_its_own, // LOOP "tags" for a SOURCE that holds no loop
    unknown_option,     // `field`, KEY=VALUE with a KEY there is none of
    bad_option,         // `field`, KEY=VALUE, and `loop` says why
    option_twice,       // `field`, a KEY given before on the line
    start_after_end,    // at end=, which is not after start=
    loop_before_start,  // at LOOP, before start=
    loop_after_end,     // at LOOP, not before end=
    bad_gain,           // `field`, gain= without a number of dB in range
    fade_too_long,      // at the last fade=, whose fades pass the track's
                        // length between start= and end=
    intro_like_a_loop,  // at INTRO, unquoted, a unit ("s") or a number,
                        // the rest of a LOOP written with a blank
};

struct list_error {
    unsigned line;
    unsigned column;
    list_problem problem;
    // The field at fault, as written (unquoted), where there is one.
    std::string field{};
    loop_problem loop = loop_problem::not_a_loop_point;
    unsigned other_line = 0;
    int errno_value = 0;
    std::string other_file{};
};

struct track_list {
    // In the order of their lines: those without errors.
    std::vector<track_entry> tracks;
    // In the order of their lines; at most one for each line.
    std::vector<list_error> errors;
};

track_list parse_track_list(std::string_view text);
