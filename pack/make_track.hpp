// One track of the pack, made from its sources through the decoder into a
// temporary file beside its place, checked, and only then put in its
// place: a track that fails leaves what was there before untouched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/measure_track.hpp"
#include "io/result.hpp"
#include "pack/decoder_words.hpp"
#include "pack/process.hpp"
#include "sound/level.hpp"
#include "track/track_check.hpp"
#include "wav/wav_header.hpp"

// What every track of one pack shares.
struct pack_setup {
    std::string ffmpeg;           // the decoder's path
    const char *temporary_folder; // where a decoder's words are kept
    // The integrated loudness, in LUFS, that every track is brought to
    // (--loudness), under a true-peak ceiling in dBTP; nothing to keep
    // each track's own.
    std::optional<double> loudness{};
    double true_peak_ceiling = -1;
};

// One track to make.
struct track_job {
    unsigned number;
    std::string source;                 // the path to decode
    std::optional<std::string> intro{}; // likewise
    std::uint32_t loop;                 // frames from the start of the source
    std::string track;                  // where the track goes
    // Whether `loop` is the loop point, or where to look for the best.
    loop_choice choice = loop_choice::as_written;
    // Where the track begins and ends in the source's frames, where it is
    // cut; `loop` counts from the source's start all the same.
    std::uint64_t start_frames = 0;
    std::optional<std::uint64_t> end_frames{};
    // The line's own gain and fades, over the whole track.
    level_change level{};
};

// Which input of a track a failure or warning concerns.
enum class track_input { source, intro };

struct track_failure {
    enum kind_type {
        cannot_start,   // `errno_value` or `system_says`: the decoder can't
                        // be started
        decoder_failed, // `ending`
        not_cd_audio,   // `header`: the decoder's output is not taken
        io,             // `io_failure`
        loop_too_large, // the intro and the loop point pass 32 bits
        bad_track,      // `shape`: the track as written fails a check
        fades_too_long, // the fades pass the track's length
    };
    kind_type kind;
    track_input input = track_input::source;
    int errno_value = 0;
    std::string system_says{};
    process_ending ending{};
    header_error header{};
    io_error io_failure{};
    track_shape shape{};
    // The decoder's own words on its failure, tags of its levels taken off.
    std::string decoder_says{};
};

// A decoder that delivered less than its input declares to hold.
struct short_decode {
    track_input input;
    std::uint64_t decoded_ms;
    std::uint64_t declared_ms;
};

struct track_made {
    std::uint64_t frames; // the whole track's, the intro's included
    std::uint64_t intro_frames;
    std::uint32_t loop_point; // as the track holds it
    // How far the loop point moved from the one given, where it was
    // looked for.
    std::int64_t loop_moved = 0;
    std::vector<short_decode> warnings;
    // What the check measures of the track, taken as it was written.
    track_measures measures{};
    // Where the pack's loudness was sought: how the track came to it.
    std::optional<pack_level> level{};
    // Samples held at full scale by a change of level.
    std::uint64_t clipped = 0;
    // Made by an earlier run from the same inputs, and left as it was.
    bool kept = false;
};

// The longest that a decode may fall short of its input's declared length
// before it is a warning.
inline constexpr std::uint64_t short_decode_tolerance_ms = 200;

// Makes the track of `job`, start to end, on the calling thread.
result<track_made, track_failure> make_track(const pack_setup &setup,
                                             const track_job &job);
