// A track whose level changes (a gain, fades, the pack's loudness): its
// intro and source decoded once, into floating-point frames kept in an
// unnamed temporary file, measured there where the pack's loudness is
// sought, and brought to 16 bits once, with dither, into another, which
// the track is then written from as from any decoded source.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pack/make_track.hpp"
#include "track/spool.hpp"

struct leveled_track {
    // The track's samples, the intro's first, from their start.
    spooled_input samples;
    std::uint64_t intro_frames;
    // The source's frames after end=, with the same gain, where the loop
    // is looked for near its end; else none.
    std::vector<unsigned char> after_end;
    std::optional<pack_level> level;
    std::uint64_t clipped;
    std::vector<short_decode> warnings;
};

// Whether `job` changes the level of its samples, in the pack of `setup`.
bool changes_level(const pack_setup &setup, const track_job &job);

result<leveled_track, track_failure> decode_leveled(const pack_setup &setup,
                                                    const track_job &job);
