#include "io/file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include "io/report.hpp"

namespace {

#ifdef _WIN32
// The C runtime on Windows counts bytes in unsigned int.
using io_size = unsigned int;
#else
using io_size = std::size_t;
constexpr int O_BINARY = 0;
#endif

// The most that one read or write is asked to move.
constexpr std::size_t most_at_once = std::size_t{1} << 30;

io_size at_most(std::size_t size)
{
    return static_cast<io_size>(std::min(size, most_at_once));
}

} // namespace

unique_fd &unique_fd::operator=(unique_fd &&other) noexcept
{
    if (this != &other) {
        unique_fd old(std::exchange(fd_, other.release()));
    }
    return *this;
}

unique_fd::~unique_fd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int unique_fd::release()
{
    return std::exchange(fd_, -1);
}

read_result read_some(const source &in, void *buffer, std::size_t size)
{
    for (;;) {
        const auto n = ::read(in.fd, buffer, at_most(size));
        if (n >= 0)
            return {static_cast<std::size_t>(n), std::nullopt};
        if (errno != EINTR)
            return {0, io_error{false, in.name, errno}};
    }
}

read_result read_full(const source &in, void *buffer, std::size_t size)
{
    auto *bytes = static_cast<unsigned char *>(buffer);
    std::size_t count = 0;
    while (count < size) {
        const read_result got = read_some(in, bytes + count, size - count);
        if (got.error)
            return {count, got.error};
        if (got.count == 0)
            break;
        count += got.count;
    }
    return {count, std::nullopt};
}

std::optional<io_error> write_all(const sink &out, const void *buffer,
                                  std::size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    while (size > 0) {
        const auto n = ::write(out.fd, bytes, at_most(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return io_error{true, out.name, errno};
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

unique_fd open_for_reading(const char *path)
{
    return unique_fd(::open(path, O_RDONLY | O_BINARY));
}

unique_fd open_for_writing(const char *path)
{
    return unique_fd(::open(path, O_WRONLY | O_CREAT | O_BINARY, 0666));
}

#ifdef _WIN32

std::optional<file_facts> examine(int fd)
{
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const DWORD type = ::GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION info;
    if (type != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info))
        return file_facts{type == FILE_TYPE_PIPE ? file_kind::pipe
                                                 : file_kind::other,
                          0, 0, 0};
    // The volume's serial number and the file's index tell files apart; the
    // C runtime's st_ino is always 0.
    return file_facts{
        file_kind::regular,
        std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow,
        info.dwVolumeSerialNumber,
        std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

std::optional<int> empty_file(int fd)
{
    const errno_t error = ::_chsize_s(fd, 0);
    if (error != 0)
        return error;
    return std::nullopt;
}

void set_binary_mode(int fd)
{
    ::_setmode(fd, _O_BINARY);
}

bool same_file(int a, int b)
{
    const auto fa = examine(a);
    const auto fb = examine(b);
    // Only files on a disk have an index to tell them apart.
    return fa && fb && fa->kind == file_kind::regular &&
           fb->kind == file_kind::regular && fa->device == fb->device &&
           fa->index == fb->index;
}

#else

std::optional<file_facts> examine(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    const file_kind kind = S_ISREG(st.st_mode)    ? file_kind::regular
                           : S_ISFIFO(st.st_mode) ? file_kind::pipe
                                                  : file_kind::other;
    return file_facts{kind, static_cast<std::uint64_t>(st.st_size),
                      static_cast<std::uint64_t>(st.st_dev),
                      static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<int> empty_file(int fd)
{
    while (::ftruncate(fd, 0) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return std::nullopt;
}

void set_binary_mode(int) {}

bool same_file(int a, int b)
{
    const auto fa = examine(a);
    const auto fb = examine(b);
    return fa && fb && fa->device == fb->device && fa->index == fb->index;
}

#endif

void report_io_error(const io_error &error)
{
    report(error.writing ? "can't write %s\n%s" : "can't read %s\n%s",
           error.name, std::strerror(error.error));
}
