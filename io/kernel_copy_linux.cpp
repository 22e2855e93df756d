// Linux's kernel copy: sendfile and splice, with pipes enlarged by
// F_SETPIPE_SZ. The build takes this file where the system has all three.
#include "io/kernel_copy.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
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

namespace {

// How many bytes the pipe `fd` holds now, waiting for some where it holds
// none: none at all once its writer is gone. Nothing where it can't tell.
std::optional<std::uint64_t> bytes_held(int fd)
{
    for (bool waited = false;; waited = true) {
        int held = 0;
        if (::ioctl(fd, FIONREAD, &held) != 0 || held < 0)
            return std::nullopt;
        if (held > 0 || waited)
            return static_cast<std::uint64_t>(held);
        pollfd in{fd, POLLIN, 0};
        while (::poll(&in, 1, -1) < 0) {
            if (errno != EINTR)
                return std::nullopt;
        }
    }
}

} // namespace

bool copy_frames_in_kernel(const source &from, const sink &out,
                           std::uint64_t &left)
{
    if (from.facts.kind != file_kind::pipe || out.kind != file_kind::pipe)
        return false;
    widen_pipe(from.fd);
    widen_pipe(out.fd);
    // Bytes of a frame that splice left cut; the rest of it is in the pipe.
    std::uint64_t cut = 0;
    while (left > 0) {
        const auto held = bytes_held(from.fd);
        if (!held)
            return false;
        if (*held == 0)
            return true;
        // A frame that splice cut has the rest of it in the pipe already.
        const std::uint64_t ready = cut + std::min(*held, left);
        if (ready < 4)
            return false;
        const std::uint64_t whole = (ready & ~std::uint64_t{3}) - cut;
        const ssize_t n =
            ::splice(from.fd, nullptr, out.fd, nullptr,
                     static_cast<std::size_t>(std::min<std::uint64_t>(
                         whole, kernel_chunk & ~std::size_t{3})),
                     SPLICE_F_MOVE);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        left -= static_cast<std::uint64_t>(n);
        cut = (cut + static_cast<std::uint64_t>(n)) % 4;
    }
    return true;
}
