// The words of the make run: the list's errors, the run's own failures, the
// reasons a track failed, the progress line and the summary table. Names are
// shown as io/report shows them, safely.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/file.hpp"
#include "pack/make_track.hpp"
#include "pack/track_list.hpp"

// "LIST:LINE:COLUMN: what is wrong".
void print_list_error(std::string_view list, const list_error &error);
// The run's own failures, before any track is made, each about `name`
// (the list, the ROM, BASE.msu, the decoder), with the errno value of the
// reason where there is one.
enum class pack_complaint {
    cannot_read_list, // and the reason
    list_too_large,
    no_track,            // the list holds none
    bad_rom,             // and the reason
    rom_is_a_folder,     // the ROM names one
    rom_is_no_file,      // a pipe or a device: nothing a player loads
    cannot_make_msu,     // and the reason
    msu_not_a_file,      // a folder or a link to nothing stands there
    no_ffmpeg,           // none on the PATH
    cannot_run_decoder,  // the one --ffmpeg or ZAVRICK_FFMPEG names, by
                         // its path, and the reason
    decoder_not_on_path, // the same, by a name that the PATH lacks
    decoder_in_quotes,   // the same, its name in quotes
    list_is_the_rom,     // the list and the ROM are one file
    names_swapped,       // the list is a ROM and the ROM a list
    check_names_swapped, // the same, for --check, which takes ROM first
    more_list_errors,    // `name` holds how many more the list has
};
void say(pack_complaint what, std::string_view name, int errno_value = 0);

// A failed track, on standard error: the track, its source, the reason,
// and the decoder's own words, each line under the track's.
void print_track_failure(unsigned number, std::string_view source,
                         const track_failure &why);

// The reason of a failed track in a few words, for the table.
std::string reason_of(const track_failure &why);
// A warning of a made track, for the table and the messages.
std::string warning_of(const short_decode &warning);

// How a line is drawn over the last one on a terminal: "\r" and an escape
// that clears the rest, or "\r" and the line padded with blanks, where a
// console takes no escapes.
enum class redraw { by_escape, by_blanks };

// `line` drawn over the one before it, `width` characters wide; `width`
// becomes the new line's.
std::string drawn_over(std::string_view line, std::size_t &width,
                       redraw how);
// What clears the line drawn last, `width` characters wide, leaving the
// cursor at its start.
std::string cleared(std::size_t width, redraw how);

// The progress line, without a line end: "made 5 of 17, 3 running, 1
// failed, 0:12".
std::string progress_line(std::size_t done, std::size_t total,
                          std::size_t running, std::size_t failed,
                          std::uint64_t elapsed_ms);

// One track of the summary, for the table.
struct summary_row {
    unsigned number;
    playing plays;
    loop_choice choice;
    std::string_view source;
    const result<track_made, track_failure> *outcome;
    // What the check of the made pack warns of, in words.
    std::vector<std::string> checked{};
};

// The summary table, header first, a line for each row, and the closing
// line that counts them.
std::string summary_table(const summary_row *rows, std::size_t count);
