// Which bytes after the header are samples: the data chunk holds them, and
// whatever a file keeps behind it (tags, cue points) is not sound. The one
// place that decides it, for files and streams alike; the track's writer
// carries out the plan made here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "io/file.hpp"

// A sample frame: one 16-bit sample for each of the two channels.
inline constexpr std::uint32_t frame_size = 4;

// Whether `bytes`, four of them, can be the id of a RIFF chunk: printable
// ASCII, as "LIST", "id3 ", "cue " and "_PMX" are.
bool is_chunk_id(const unsigned char *bytes);

// Whether a declared data size is one that writers put into a stream whose
// length they don't know: 0, sox's 7F FF F0 00 and ffmpeg's FF FF FF FF.
// Such a size means "to the end".
bool is_placeholder(std::uint32_t declared_size);

// How the samples of an input are copied, from where its checked header
// left it. The samples are the first `declared_size` bytes when that is no
// placeholder, the input holds more, and the four bytes behind them are a
// chunk id; otherwise they are everything to the end, so that placeholder
// sizes and cut-off files still convert.
struct sample_plan {
    std::uint32_t declared_size;
    // The number of sample bytes, in whole frames, where the input's length
    // is known before it is copied (a regular file): the copy must deliver
    // them all.
    std::optional<std::uint64_t> length;
    // For a stream: whether the copy stops after `declared_size` bytes to
    // look at what comes next, as after_declared_data() says; otherwise it
    // takes everything to the end.
    bool look_behind_declared = false;
};

// Makes the plan for `in`, standing just behind its checked header,
// without moving it: a regular file by the size its facts give and the four
// bytes behind the declared data, which are read in place; any other input
// by its declared size alone. A read of a regular file that fails is the
// error.
result<sample_plan> plan_samples(const source &in, std::uint32_t declared_size);

// For a stream whose plan looks behind the declared data: what the `got`
// bytes there (four, or fewer where the stream ends), `next`, make of the
// rest. A chunk id ends the samples, and the rest is dropped; anything else
// is samples, and the rest is copied with it.
enum class rest_of_stream { samples, not_samples };
rest_of_stream after_declared_data(const unsigned char *next, std::size_t got);
