// The MSU1 track file: the bytes "MSU1", the loop point as a 32-bit
// little-endian number, then the sample bytes of the inputs, unchanged.
#pragma once

#include <cstdint>
#include <optional>

#include "io/file.hpp"

// Writes the whole track to `out`: the magic and `loop_point`, then the
// rest of `intro` (when there is one) and the rest of `main_input`, each
// from where it stands, which is its first sample byte once its header has
// been checked. Stops at the first failed read or write and returns it.
std::optional<io_error> write_track(const sink &out, std::int32_t loop_point,
                                    const source *intro,
                                    const source &main_input);
