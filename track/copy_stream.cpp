#include "track/copy_stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/sendfile.h>
#endif

namespace {

constexpr std::size_t page_size = 4096;
constexpr std::size_t chunk_size = 1024 * 1024;

// The buffer starts on a page, and each read lands at the input's offset
// within a page: the kernel copies page-aligned runs several times faster
// than runs that are a few bytes apart.
alignas(page_size) unsigned char buffer[chunk_size + page_size];

// Where a read into the buffer should start, going by the position of
// `fd`, or of `other` when `fd` has none (a pipe).
std::size_t page_offset(int fd, int other)
{
    off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0)
        position = ::lseek(other, 0, SEEK_CUR);
    return position < 0 ? 0 : static_cast<std::size_t>(position) % page_size;
}

#ifdef __linux__

// A larger pipe means fewer trips through the kernel for each megabyte. The
// system caps the size, and failing to grow is no loss.
void widen_pipe(int fd)
{
    ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

// The most one call is asked to move; sendfile moves at most this anyway.
constexpr std::size_t kernel_chunk = 0x7ffff000;

// Runs one kernel copy call, asked for at most `size` bytes at a time,
// until the input ends or `left` bytes have moved. Returns false when the
// kernel refused or failed, with the positions of both ends just behind
// the bytes it did move, and `left` counting what is still to come.
template <typename move_bytes>
bool kernel_copy(std::uint64_t &left, move_bytes move)
{
    while (left > 0) {
        const ssize_t n = move(static_cast<std::size_t>(
            std::min<std::uint64_t>(left, kernel_chunk)));
        if (n > 0) {
            left -= static_cast<std::uint64_t>(n);
            continue;
        }
        if (n == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Which kernel path pays, by measurement: sendfile from a regular file into
// anything else, splice from a pipe into a pipe. Between regular files, and
// from a pipe into a file, the kernel's copy loses to the plain loop: the
// samples move 36 bytes closer to the start of a page (from offset 44 to
// offset 8), and the kernel's page-by-page copy suffers from that shift far
// more than two copies through a large buffer do.
bool copy_in_kernel(int in, int out, std::uint64_t &left)
{
    const file_kind from = kind_of(in);
    const file_kind to = kind_of(out);
    if (from == file_kind::pipe)
        widen_pipe(in);
    if (to == file_kind::pipe)
        widen_pipe(out);

    if (from == file_kind::regular && to != file_kind::regular)
        return kernel_copy(left, [&](std::size_t size) {
            return ::sendfile(out, in, nullptr, size);
        });
    if (from == file_kind::pipe && to == file_kind::pipe)
        return kernel_copy(left, [&](std::size_t size) {
            return ::splice(in, nullptr, out, nullptr, size, SPLICE_F_MOVE);
        });
    return false;
}

#else

bool copy_in_kernel(int, int, std::uint64_t &)
{
    return false;
}

#endif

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
    const bool done_in_kernel = copy_in_kernel(from.fd, out.fd, left);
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
