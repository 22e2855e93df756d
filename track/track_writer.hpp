// The MSU1 track file: the bytes "MSU1", the loop point as a 32-bit
// little-endian number, then the sample bytes of the inputs, unchanged.
#pragma once

#include <cstdint>

#include "io/file.hpp"
#include "wav/samples.hpp"

// One input's share of the track: the input, standing at its first sample
// byte once its header has been checked, and how far its samples go.
struct track_part {
    source in;
    sample_extent extent;
};

// Writes the whole track to `out`: the magic and `loop_point`, then the
// samples of `intro` (when there is one) and of `main_input`. Samples of
// known length are copied exactly. Otherwise the declared data size is
// copied, and then the next four bytes decide: a chunk id ends the samples
// and the rest of the input is read and dropped; anything else is copied
// with the rest, to the end. Stops at the first failed read or write and
// returns it.
done write_track(const sink &out, std::int32_t loop_point,
                 const track_part *intro, const track_part &main_input);
