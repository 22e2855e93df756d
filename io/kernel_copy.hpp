// The kernel's own copy between two descriptors, where the system has one
// and it is faster than a copy through a buffer. kernel_copy_linux.cpp
// holds Linux's (sendfile and splice); kernel_copy_portable.cpp stands in
// for it on every other system, and in the build that makes only the calls
// that every POSIX system has.
#pragma once

#include <cstdint>

#include "io/file.hpp"

// Moves up to `left` bytes from `from` to `out`, each at the position it
// stands at, inside the kernel, and counts `left` down by the bytes moved;
// the kinds of the two ends choose the way, as their facts give them.
// Enlarges a pipe at either end where the system allows, which also helps
// a copy through a buffer. Returns true when the copy is done (`left`
// bytes moved, or the input ended); false when the kernel can't or won't
// move these bytes, or stopped part way, with both ends just behind the
// bytes it did move, so that a plain copy can carry on from there and
// report any failure.
bool copy_in_kernel(const source &from, const sink &out, std::uint64_t &left);

// As copy_in_kernel(), but never leaves a frame of four bytes cut at the
// output: from a pipe into a pipe only, it moves only the whole frames that
// the input pipe holds, and returns false, with both ends behind whole
// frames, where 1 to 3 bytes more wait there for the rest of their frame.
bool copy_frames_in_kernel(const source &from, const sink &out,
                           std::uint64_t &left);
