// One track of the pack, made from its sources through the decoder into a
// temporary file beside its place, checked, and only then put in its
// place: a track that fails leaves what was there before untouched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/result.hpp"
#include "pack/process.hpp"
#include "track/track_check.hpp"
#include "wav/wav_header.hpp"

// What every track of one pack shares.
struct pack_setup {
    std::string ffmpeg;           // the decoder's path
    const char *temporary_folder; // where a decoder's words are kept
};

// One track to make.
struct track_job {
    unsigned number;
    std::string source;                 // the path to decode
    std::optional<std::string> intro{}; // likewise
    std::uint32_t loop;                 // frames from the start of the source
    std::string track;                  // where the track goes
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
    std::vector<short_decode> warnings;
};

// The longest that a decode may fall short of its input's declared length
// before it is a warning.
inline constexpr std::uint64_t short_decode_tolerance_ms = 200;

// The words the decoder is started with for `path`: ffmpeg's, decoding
// into a canonical 16-bit, 44.1 kHz stereo WAVE stream on its output, as
// the README's recipes do, and stopping at the first decoding error.
std::vector<std::string> decoder_arguments(const std::string &path);

// The length that the decoder's words say its input declares ("Duration:
// 00:01:02.50"), in milliseconds; nothing where they say none.
std::optional<std::uint64_t> declared_length_ms(std::string_view words);

// What the decoder's words say, taken a line at a time, however many there
// are. Only ffmpeg's own lines count, each of which starts with the tag of
// its level or of its part ("[info] ", "[flac @ 0x…] [error] "): the lines
// that a tag's value runs on to carry none, and may say anything.
struct decoder_words {
    // From the first "[info]" line that gives it.
    std::optional<std::uint64_t> declared_ms;
    // The last "[error]" or "[fatal]" line, without its tags.
    std::string reason;

    void take(std::string_view line);
};

// Makes the track of `job`, start to end, on the calling thread.
result<track_made, track_failure> make_track(const pack_setup &setup,
                                             const track_job &job);
