// The descriptor I/O that is the same on every system; what differs is in
// file_posix.cpp and file_windows.cpp.
#include "io/file.hpp"
#include "io/loop_device.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <unistd.h>
#include <utility>

#include "io/signals.hpp"

#ifdef _WIN32
#include <io.h>
#endif

namespace {

// The most that one read or write is asked to move. It fits the unsigned
// int in which the C runtime on Windows counts bytes.
constexpr std::size_t most_at_once = std::size_t{1} << 30;

// Callers must expect fewer bytes than they asked for: a request for 3 GiB becomes one for 1 GiB,
// and the loops in read_full() and write_all() go round for the rest.
unsigned int at_most(std::size_t size)
{
    return static_cast<unsigned int>(std::min(size, most_at_once));
}

} // namespace

unique_fd &unique_fd::operator=(unique_fd &&other) noexcept
{
    if (this != &other) {
        // `other` is emptied before its descriptor is stored here, so the two never own the same
        // one. The descriptor held until now goes to `old`, which closes it at the end of this
        // block.
        unique_fd old(std::exchange(fd_, other.release()));
    }
    return *this;
}

unique_fd::~unique_fd()
{
    // -1 stands for owning nothing, which is how release() and a move leave the object.
    if (fd_ >= 0)
        ::close(fd_);
}

int unique_fd::release()
{
    return std::exchange(fd_, -1);
}

result<std::size_t> read_some(const source &in, void *buffer, std::size_t size)
{
    for (;;) {
        const auto n = ::read(in.fd, buffer, at_most(size));
        if (n >= 0)
            return static_cast<std::size_t>(n);
        // A read that fails with EINTR has taken no bytes, so repeating it loses nothing.
        if (errno != EINTR)
            return io_error{io_error::reading, in.name, errno};
    }
}

result<std::size_t> read_full(const source &in, void *buffer, std::size_t size)
{
    auto *bytes = static_cast<unsigned char *>(buffer);
    std::size_t count = 0;
    while (count < size) {
        const auto got = read_some(in, bytes + count, size - count);
        // The bytes that arrived before the failure are not reported, although the input has moved
        // past them.
        if (!got)
            return got;
        if (got.value() == 0)
            break;
        count += got.value();
    }
    return count;
}

outcome write_all(const sink &out, const void *buffer, std::size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    while (size > 0) {
        const auto written =
            write_some(out, bytes, std::min(size, most_at_once));
        if (!written)
            return written.error();
        // The tap sees just the part the system accepted: if 100 bytes are offered and 60 written,
        // it gets those 60 now and the other 40 after a later write.
        if (out.tap)
            out.tap->take(bytes, written.value());
        bytes += written.value();
        size -= written.value();
    }
    return {};
}

outcome write_at(const sink &out, std::uint64_t offset, const void *data,
                 std::size_t size)
{
    for (;;) {
        if (::lseek(out.fd, static_cast<off_t>(offset), SEEK_SET) >= 0)
            break;
        if (errno != EINTR)
            return io_error{io_error::writing, out.name, errno};
    }
    // The sink is rebuilt without its tap, which expects bytes in stream order and must not be
    // shown ones written at a chosen offset.
    return write_all(sink{out.fd, out.name, out.kind}, data, size);
}

result<std::uint64_t> seek(const source &in,
                           std::optional<std::uint64_t> offset)
{
    for (;;) {
        const off_t position =
            offset ? ::lseek(in.fd, static_cast<off_t>(*offset), SEEK_SET)
                   : ::lseek(in.fd, 0, SEEK_CUR);
        if (position >= 0)
            return static_cast<std::uint64_t>(position);
        if (errno != EINTR)
            return io_error{io_error::reading, in.name, errno};
    }
}

bool same_file(const file_id &a, const file_id &b)
{
    if (a.index != b.index)
        return false;
    // Two empty marks compare equal, so `a.content` is tested first; otherwise files of different
    // devices that carry no mark would match on their index alone.
    return a.device == b.device || (a.content && a.content == b.content);
}

bool same_ends(int a, int b, std::uint64_t size)
{
    constexpr std::uint64_t end_size = 64 * 1024;
    constexpr std::size_t piece = 16 * 1024;
    // For 100 KiB the tail starts at 36 KiB, so the ranges are 0 to 64 and 36 to 100. Up to 64 KiB
    // it is 0 and the whole file is compared twice; with a size of 0 nothing is read and the
    // answer is true.
    const std::uint64_t tail = size > end_size ? size - end_size : 0;
    unsigned char here[piece], there[piece];
    const source first{a, nullptr, source::named};
    const source second{b, nullptr, source::named};
    // The first 64 KiB, then the last, which may overlap them.
    for (const std::uint64_t from : {std::uint64_t{0}, tail}) {
        const std::uint64_t to = std::min(size, from + end_size);
        for (std::uint64_t at = from; at < to; at += piece) {
            const auto want = static_cast<std::size_t>(
                std::min<std::uint64_t>(piece, to - at));
            const auto got_here = read_at(first, at, here, want);
            const auto got_there = read_at(second, at, there, want);
            if (!got_here || !got_there || got_here.value() != want ||
                got_there.value() != want ||
                std::memcmp(here, there, want) != 0)
                return false;
        }
    }
    return true;
}

outcome check_written(const sink &out, const write_start &start,
                      std::uint64_t length)
{
    const auto now = examine(out.fd);
    if (!now)
        return io_error{io_error::writing, out.name, now.error()};
    // Writing inside the old contents leaves the length alone: 300 bytes at offset 200 of a
    // 1000-byte file still give 1000, while at offset 900 they give 1200.
    if (now.value().size != std::max(start.size, start.offset + length))
        return io_error{.way = io_error::writing,
                        .name = out.name,
                        .reason = io_error::changed_meanwhile};
    return {};
}

std::optional<std::uint64_t> position_of(int fd)
{
    for (;;) {
        const off_t position = ::lseek(fd, 0, SEEK_CUR);
        if (position >= 0)
            return static_cast<std::uint64_t>(position);
        if (errno != EINTR)
            return std::nullopt;
    }
}

bool one_holds_the_other(const file_id &a, const file_id &b)
{
    // Either argument may be the one with an image behind it, so the lookup is tried from both
    // sides.
    const auto image_of_a = loop_image_of(a);
    if (image_of_a && same_file(*image_of_a, b))
        return true;
    const auto image_of_b = loop_image_of(b);
    return image_of_b && same_file(*image_of_b, a);
}

result<unique_fd> duplicate(int fd, const char *name)
{
    unique_fd copy(duplicate_descriptor(fd));
    if (!copy)
        return io_error{io_error::writing, name, errno};
    return copy;
}

outcome close_output(unique_fd file, const char *name, file_kind kind,
                     signal_guard guarded)
{
    // Ownership is given up here because the close below is explicit; a second one by the
    // destructor could hit an unrelated file that had since received the same number.
    const int fd = file.release();
    // The duplicate keeps the file to empty open while the original closes.
    const unique_fd copy(duplicate_descriptor(fd));
    if (guarded == signal_guard::until_closed)
        empty_on_signal(copy ? copy.get() : fd);
    const int closed = ::close(fd);
    // Saved at once, since the calls that follow may change errno.
    const int error = errno;
    if (guarded == signal_guard::until_closed)
        empty_on_signal(-1);
    // The descriptor is gone even when a signal interrupts the close, as on
    // Linux, macOS and the BSDs; on Windows no signal interrupts it.
    if (closed == 0 || error == EINTR)
        return {};
    // Failing already, the run has nothing to add if this fails too.
    if (copy && kind == file_kind::regular)
        std::ignore = empty_file(sink{copy.get(), name});
    return io_error{io_error::writing, name, error};
}
