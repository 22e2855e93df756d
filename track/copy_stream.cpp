#include "track/copy_stream.hpp"

#include <algorithm>
#include <cstddef>

#include "io/kernel_copy.hpp"

namespace {

constexpr std::size_t page_size = 4096;
constexpr std::size_t chunk_size = 1024 * 1024;

// The buffer starts on a page, and each read lands at the input's offset
// within a page: the kernel copies page-aligned runs several times faster
// than runs that are a few bytes apart. Each thread has its own, for
// zavrick-pack copies several tracks at once.
alignas(page_size) thread_local unsigned char buffer[chunk_size + page_size];

// Where a read into the buffer should start, going by the position of
// `fd`, or of `other` when `fd` has none (a pipe).
std::size_t page_offset(int fd, int other)
{
    auto position = position_of(fd);
    if (!position)
        position = position_of(other);
    return static_cast<std::size_t>(position.value_or(0) % page_size);
}

} // namespace

result<std::uint64_t> copy_by_buffer(const source &from, const sink &out,
                                     std::uint64_t most)
{
    std::size_t offset = page_offset(from.fd, out.fd);
    std::uint64_t copied = 0;
    while (most > 0) {
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(most, chunk_size));
        const auto got = read_some(from, buffer + offset, size);
        if (!got)
            return got.error();
        const std::size_t count = got.value();
        if (count == 0)
            break;
        if (const auto written = write_all(out, buffer + offset, count);
            !written)
            return written.error();
        most -= count;
        copied += count;
        offset = (offset + count) % page_size;
    }
    return copied;
}

result<std::uint64_t> copy_stream(const source &from, const sink &out,
                                  std::uint64_t most)
{
    std::uint64_t left = most;
    const bool done_in_kernel = copy_in_kernel(from, out, left);
    const std::uint64_t moved = most - left;
    if (done_in_kernel)
        return moved;
    const auto rest = copy_by_buffer(from, out, left);
    if (!rest)
        return rest;
    return moved + rest.value();
}

outcome discard_stream(const source &from)
{
    for (;;) {
        const auto got = read_some(from, buffer, chunk_size);
        if (!got)
            return got.error();
        if (got.value() == 0)
            return {};
    }
}
