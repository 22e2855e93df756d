// Linux's kernel copy: sendfile and splice, with pipes enlarged by
// F_SETPIPE_SZ. The build takes this file where the system has all three.
#include "io/kernel_copy.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

namespace {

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

} // namespace

// Which kernel path pays, by measurement: sendfile from a regular file into
// anything else, splice from a pipe into a pipe. Between regular files, and
// from a pipe into a file, the kernel's copy loses to the plain loop: the
// samples move 36 bytes closer to the start of a page (from offset 44 to
// offset 8), and the kernel's page-by-page copy suffers from that shift far
// more than two copies through a large buffer do.
bool copy_in_kernel(const source &from, const sink &out, std::uint64_t &left)
{
    const file_kind in_kind = from.facts.kind;
    const file_kind out_kind = out.kind;
    if (in_kind == file_kind::pipe)
        widen_pipe(from.fd);
    if (out_kind == file_kind::pipe)
        widen_pipe(out.fd);

    if (in_kind == file_kind::regular && out_kind != file_kind::regular)
        return kernel_copy(left, [&](std::size_t size) {
            return ::sendfile(out.fd, from.fd, nullptr, size);
        });
    if (in_kind == file_kind::pipe && out_kind == file_kind::pipe)
        return kernel_copy(left, [&](std::size_t size) {
            return ::splice(from.fd, nullptr, out.fd, nullptr, size,
                            SPLICE_F_MOVE);
        });
    return false;
}
