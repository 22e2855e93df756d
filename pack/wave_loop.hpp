// The loop that a WAVE source holds of its own, in its "smpl" chunk, as
// samplers and loop editors write it.
#pragma once

#include <optional>

#include "io/file.hpp"
#include "pack/decoder_words.hpp"

// The first forward loop of the "smpl" chunk of the RIFF WAVE file `in`,
// whose end is the last frame that plays, at the rate of its "fmt "
// chunk; nothing where `in` is no WAVE file or holds no such loop. A read
// that fails is nothing too: the decoder says why, where it matters.
std::optional<source_loop> wave_loop_of(const source &in);
