// Copying a stream, as fast as the two ends allow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "io/file.hpp"

// Everything to the end of the input.
inline constexpr std::uint64_t to_the_end =
    std::numeric_limits<std::uint64_t>::max();

// Copies `from`, from where it stands, into `out`: `most` bytes, or fewer
// if the input ends first. Where it is faster, and `out` has no tap, the
// kernel moves the bytes itself: sendfile from a regular file into a pipe
// or a device, splice from a pipe into a pipe. A kernel path that is refused,
// or that stops part way, hands over to a plain read and write loop at the
// exact byte where it stopped, and that loop reports any failure. Pipes at
// either end are enlarged where the system allows. Memory use is fixed: one
// buffer a thread, whatever the length of the input.
//
// Returns the number of bytes copied, or the first failed read or write,
// after which the copy stops.
result<std::uint64_t> copy_stream(const source &from, const sink &out,
                                  std::uint64_t most = to_the_end);

// The plain loop on its own: read and write through one buffer.
result<std::uint64_t> copy_by_buffer(const source &from, const sink &out,
                                     std::uint64_t most = to_the_end);

// The last bytes of a stream copied in whole frames that make no whole
// frame yet.
struct frame_tail {
    unsigned char bytes[3];
    std::size_t count = 0;
};

// As copy_stream(), but writes whole frames of four bytes only, counted
// over every call with the same `tail`: the 1 to 3 bytes of a frame whose
// rest has not come yet wait in `tail`, and what is left there at the end
// is never written. Returns the number of bytes read.
result<std::uint64_t> copy_frames(const source &from, const sink &out,
                                  frame_tail &tail,
                                  std::uint64_t most = to_the_end);

// Writes `size` bytes at `data` as copy_frames() copies them.
outcome write_frames(const sink &out, frame_tail &tail,
                     const unsigned char *data, std::size_t size);

// Reads `size` bytes of `from` and drops them; a stream that ends first is
// the error io_error::got_shorter.
outcome skip_stream(const source &from, std::uint64_t size);

// Reads `from` to its end and drops what it reads, so that the program
// writing into a pipe is not cut off. Returns a failed read.
outcome discard_stream(const source &from);
