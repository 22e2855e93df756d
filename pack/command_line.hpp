// zavrick-pack's command line, read once and purely:
//
//   zavrick-pack [-q] [-j JOBS] [--ffmpeg PROGRAM] [--loudness LUFS]
//                [--true-peak DBTP] [--force] TRACKLIST ROM
//   zavrick-pack --check [-j JOBS] [--json] [--report PAGE] ROM [TRACKLIST]
//
// Options come anywhere, before, between or after the operands, and "--"
// ends them (a name that starts with "-" goes after it); an option's
// argument may be joined to it ("-j4", "--ffmpeg=/opt/ffmpeg").
#pragma once

#include <optional>
#include <string_view>
#include <vector>

struct pack_command_line {
    enum ending_type {
        make,             // make the pack
        check,            // --check: check the pack beside the ROM
        help,             // -h, --help
        version,          // --version
        unknown_option,   // `word`
        missing_argument, // `word`, the option
        bad_jobs,         // `word`, -j's argument
        wrong_operands,   // not two operands (--check: one or two)
        check_only,       // `word`, an option that goes with --check only
        make_only,        // `word`, an option that makes, given with --check
        bad_loudness,     // `word`, --loudness's argument
        bad_true_peak,    // `word`, --true-peak's argument
    };
    ending_type ending = make;
    // The option or argument at fault.
    std::string_view word{};
    // 0: one job for each processor.
    unsigned jobs = 0;
    bool quiet = false;
    // The decoder named by --ffmpeg; empty when none was.
    std::string_view ffmpeg{};
    // --loudness, in LUFS, and --true-peak, in dBTP; --force.
    std::optional<double> loudness{};
    std::optional<double> true_peak{};
    bool force = false;
    // With --check: the facts as JSON, and the page to write, if any.
    bool json = false;
    std::string_view report{};
    // Empty with --check when none is named.
    std::string_view track_list{};
    std::string_view rom{};
};

// The range of --loudness and of --true-peak.
inline constexpr double quietest_target = -70, loudest_target = 0;
inline constexpr double lowest_ceiling = -20, highest_ceiling = 0;

// The most tracks made at once.
inline constexpr unsigned most_jobs = 1024;

pack_command_line parse_pack_command_line(int argc, const char *const *argv);
