// Where the samples of a WAVE input end: the data chunk holds them, and
// whatever a file keeps behind it (tags, cue points) is not sound.
#pragma once

#include <cstdint>
#include <optional>

#include "io/file.hpp"

// A sample frame: one 16-bit sample for each of the two channels.
inline constexpr std::uint32_t frame_size = 4;

// Whether `bytes`, four of them, can be the id of a RIFF chunk: printable
// ASCII, as "LIST", "id3 ", "cue " and "_PMX" are.
bool is_chunk_id(const unsigned char *bytes);

// How far the samples of an input go, from where its checked header left
// it. The samples are the first `declared_size` bytes when that is not 0,
// the input holds more, and the four bytes behind them are a chunk id;
// otherwise they are everything to the end, so that placeholder sizes and
// cut-off files still convert.
struct sample_extent {
    std::uint32_t declared_size;
    // The number of sample bytes, in whole frames, where the input's length
    // is known before it is copied (a regular file); otherwise the bounds
    // are found while copying.
    std::optional<std::uint64_t> length;
};

// Measures `in`, standing just behind its checked header, without moving
// it: a regular file by its size and the four bytes behind the declared
// data, which are read in place; any other input is left to the copy.
// A read of a regular file that fails is the error.
result<sample_extent> measure_samples(const source &in,
                                      std::uint32_t declared_size);
