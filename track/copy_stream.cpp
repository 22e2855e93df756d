#include "track/copy_stream.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "io/kernel_copy.hpp"

namespace {

constexpr std::size_t page_size = 4096;
constexpr std::size_t chunk_size = 1024 * 1024;

// The buffer starts on a page, and each read lands at the input's offset
// within a page: the kernel copies page-aligned runs several times faster
// than runs that are a few bytes apart. Each thread has its own, for
// zavrick-pack copies several tracks at once.
// A copy in whole frames reads a page further on, so that the bytes it
// holds back from the last read can go right before the next.
alignas(
    page_size) thread_local unsigned char buffer[chunk_size + 2 * page_size];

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
    const bool done_in_kernel = !out.tap && copy_in_kernel(from, out, left);
    const std::uint64_t moved = most - left;
    if (done_in_kernel)
        return moved;
    const auto rest = copy_by_buffer(from, out, left);
    if (!rest)
        return rest;
    return moved + rest.value();
}

result<std::uint64_t> copy_frames(const source &from, const sink &out,
                                  frame_tail &tail, std::uint64_t most)
{
    std::uint64_t copied = 0;
    if (tail.count == 0 && !out.tap) {
        const std::uint64_t whole =
            most == to_the_end ? most : most & ~std::uint64_t{3};
        std::uint64_t left = whole;
        const bool done_in_kernel = copy_frames_in_kernel(from, out, left);
        copied = whole - left;
        if (done_in_kernel && whole == most)
            return copied;
    }
    std::size_t offset = page_offset(from.fd, out.fd);
    while (copied < most) {
        unsigned char *const at = buffer + page_size + offset;
        const auto size = static_cast<std::size_t>(
            std::min<std::uint64_t>(most - copied, chunk_size));
        const auto got = read_some(from, at, size);
        if (!got)
            return got.error();
        if (got.value() == 0)
            break;
        unsigned char *const held = at - tail.count;
        std::memcpy(held, tail.bytes, tail.count);
        const std::size_t count = tail.count + got.value();
        const std::size_t whole = count & ~std::size_t{3};
        if (const auto written = write_all(out, held, whole); !written)
            return written.error();
        tail.count = count - whole;
        std::memcpy(tail.bytes, held + whole, tail.count);
        copied += got.value();
        offset = (offset + got.value()) % page_size;
    }
    return copied;
}

outcome write_frames(const sink &out, frame_tail &tail,
                     const unsigned char *data, std::size_t size)
{
    while (size > 0) {
        unsigned char frame[4];
        std::memcpy(frame, tail.bytes, tail.count);
        const std::size_t taken = std::min(size, sizeof frame - tail.count);
        std::memcpy(frame + tail.count, data, taken);
        data += taken;
        size -= taken;
        tail.count += taken;
        if (tail.count < sizeof frame) {
            std::memcpy(tail.bytes, frame, tail.count);
            return {};
        }
        if (const auto written = write_all(out, frame, sizeof frame); !written)
            return written;
        tail.count = 0;
    }
    return {};
}

outcome skip_stream(const source &from, std::uint64_t size)
{
    while (size > 0) {
        const auto got =
            read_some(from, buffer,
                      static_cast<std::size_t>(
                          std::min<std::uint64_t>(size, chunk_size)));
        if (!got)
            return got.error();
        if (got.value() == 0)
            return io_error{.way = io_error::reading,
                            .name = from.name,
                            .reason = io_error::got_shorter};
        size -= got.value();
    }
    return {};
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
