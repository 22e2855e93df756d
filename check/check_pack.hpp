// A finished pack checked as a player finds it: BASE.msu, every
// BASE-N.pcm in the ROM's folder judged and measured, the files that look
// meant for the pack but will never play, the tracks a list names that
// the pack lacks, and each track's loudness against the pack's median.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/measure_track.hpp"
#include "check/names.hpp"
#include "io/result.hpp"

// Whether a player can open the file at `path` as BASE.msu: a regular
// file, or a link to one.
bool opens_as_msu(const std::string &path);

// What may be wrong with a pack as a whole, each naming its file.
struct pack_error {
    enum kind_type {
        no_msu,         // `file` is BASE.msu
        msu_not_a_file, // `file`, BASE.msu, is a folder or a link to nothing
        misnamed,       // `file`, which should be `should_be`
        missing, // `file`, track `number`, which the list names at `line`
    };
    kind_type kind;
    std::string file{};
    std::string should_be{};
    unsigned number = 0;
    std::size_t line = 0;
};

// What is worth a look in a pack that plays: no error, for the players
// that matter most take the pack right.
struct pack_warning {
    enum kind_type {
        second_file, // `file`, another file for track `number`, `other`
        packs_mixed, // `file` is another game's track, whose ROM or .msu
                     // stands in the folder
        leftover,    // `file`, a part file that a stopped run left
        upper_case,  // `file`, a track or .msu whose extension is not in
                     // lower case, which ares looks for
    };
    kind_type kind;
    std::string file{};
    std::string other{};
    unsigned number = 0;
};

// What is worth a look in a track that plays: none of these is an error,
// for a pack maker may have chosen it.
struct track_warning {
    enum kind_type {
        click,           // at the loop seam; `value` is the seam's score
        loudness,        // `value` LU from the pack's median
        leading_silence, // `value` seconds before the first sound
        clipping,        // `value` clipped runs
        silent,          // no sample above silence_level
    };
    kind_type kind;
    double value = 0;
    // A click's: the loop point, and a seamless one near it, if any.
    std::uint32_t loop_point = 0;
    std::optional<std::uint64_t> seamless_loop_point{};
};

// The most that a track's loudness may differ from the pack's median.
inline constexpr double loudness_spread_lu = 3;
// The longest silence before a track's first sound that is no warning.
inline constexpr double longest_quiet_start_s = 1;

struct checked_track {
    unsigned number = 0;
    std::string file{}; // its name, beside the ROM
    // Once, where the list says so: no seam is judged.
    playing plays = playing::loops;
    std::string source{}; // as the list names it, where one is given
    result<track_measures> measured = track_measures{};
    std::vector<track_warning> warnings{};
    // The track_problem bits and a failed read are its errors.
    std::size_t error_count() const;
};

struct pack_check {
    std::string base{};
    std::vector<pack_error> errors{};
    std::vector<pack_warning> warnings{};
    std::vector<checked_track> tracks{}; // by number
    std::optional<double> median_loudness{};
    std::size_t error_count() const;
    std::size_t warning_count() const;
};

// A track that a track list names at `line`, which the pack should hold.
struct listed_track {
    unsigned number;
    std::size_t line;
    playing plays = playing::loops;
    std::string source{}; // as the list names it
};

// A track's measures known already, taken as it was made: its name beside
// the ROM, and them, which may lack the true peak, for no warning needs
// it.
struct known_measures {
    std::string file;
    const track_measures *measures;
};

// Checks the pack beside `rom` (which need not exist), against the tracks
// a list names, measuring `workers` tracks at a time, each from its file
// unless `known` has it. A folder that can't be read is the errno value.
result<pack_check, int> check_pack(const std::string &rom,
                                   std::span<const listed_track> listed,
                                   unsigned workers,
                                   std::span<const known_measures> known = {},
                                   audio_kept audio = audio_kept::none);
