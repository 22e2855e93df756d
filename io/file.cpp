#include "io/file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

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

namespace {

io_error failed_read(const source &in)
{
    return io_error{io_error::reading, in.name, errno};
}

// Opens `path` with `flags`, in binary mode; a failure names the path.
result<unique_fd> open_path(const char *path, int flags,
                            io_error::direction way)
{
    unique_fd file(::open(path, flags | O_BINARY, 0666));
    if (!file)
        return io_error{way, path, errno};
    return file;
}

} // namespace

result<std::size_t> read_some(const source &in, void *buffer, std::size_t size)
{
    for (;;) {
        const auto n = ::read(in.fd, buffer, at_most(size));
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            return failed_read(in);
    }
}

result<std::size_t> read_full(const source &in, void *buffer, std::size_t size)
{
    auto *bytes = static_cast<unsigned char *>(buffer);
    std::size_t count = 0;
    while (count < size) {
        const auto got = read_some(in, bytes + count, size - count);
        if (!got)
            return got;
        if (got.value() == 0)
            break;
        count += got.value();
    }
    return count;
}

done write_all(const sink &out, const void *buffer, std::size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    while (size > 0) {
        const auto n = ::write(out.fd, bytes, at_most(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return io_error{io_error::writing, out.name, errno};
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

result<std::size_t> read_at(const source &in, std::uint64_t offset,
                            void *buffer, std::size_t size)
{
#ifdef _WIN32
    // No pread here: the position is put back by hand.
    const auto position = seek(in, std::nullopt);
    if (!position)
        return position.error();
    if (const auto moved = seek(in, offset); !moved)
        return moved.error();
    const auto got = read_full(in, buffer, size);
    if (const auto back = seek(in, position.value()); !back && got)
        return back.error();
    return got;
#else
    auto *bytes = static_cast<unsigned char *>(buffer);
    std::size_t count = 0;
    while (count < size) {
        const auto n = ::pread(in.fd, bytes + count, at_most(size - count),
                               static_cast<off_t>(offset + count));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed_read(in);
        if (n == 0)
            break;
        count += static_cast<std::size_t>(n);
    }
    return count;
#endif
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
            return failed_read(in);
    }
}

result<unique_fd> open_for_reading(const char *path)
{
    return open_path(path, O_RDONLY, io_error::reading);
}

result<unique_fd> open_for_writing(const char *path)
{
    return open_path(path, O_WRONLY | O_CREAT, io_error::writing);
}

file_kind kind_of(int fd)
{
    const auto facts = examine(fd);
    return facts ? facts->kind : file_kind::other;
}

bool is_regular(int fd)
{
    return kind_of(fd) == file_kind::regular;
}

std::optional<file_id> identify(int fd)
{
    const auto facts = examine(fd);
#ifdef _WIN32
    if (!facts || facts->kind != file_kind::regular)
        return std::nullopt;
#else
    if (!facts)
        return std::nullopt;
#endif
    return facts->id;
}

namespace {

// Puts "FOLDER/zavrick-XXXXXX" into `path`, ready for mkstemp; false when
// it does not fit.
bool temporary_pattern(const char *folder, char (&path)[4096])
{
    const int length =
        std::snprintf(path, sizeof path, "%s/zavrick-XXXXXX", folder);
    return length > 0 && static_cast<std::size_t>(length) < sizeof path;
}

} // namespace

#ifdef _WIN32

const char *temporary_folder()
{
    for (const char *name : {"TMPDIR", "TEMP", "TMP"}) {
        const char *folder = std::getenv(name);
        if (folder && *folder)
            return folder;
    }
    return ".";
}

result<unique_fd> open_temporary(const char *folder)
{
    char path[4096];
    if (!temporary_pattern(folder, path) ||
        ::_mktemp_s(path, std::strlen(path) + 1) != 0)
        return io_error{io_error::writing, folder, ENAMETOOLONG};
    // The system deletes a file opened this way when it is closed.
    unique_fd file(::_open(path,
                           _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY |
                               _O_TEMPORARY | _O_SHORT_LIVED,
                           _S_IREAD | _S_IWRITE));
    if (!file)
        return io_error{io_error::writing, folder, errno};
    return file;
}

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
                          0,
                          {0, 0}};
    // The volume's serial number and the file's index tell files apart; the
    // C runtime's st_ino is always 0.
    return file_facts{
        file_kind::regular,
        std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow,
        {info.dwVolumeSerialNumber,
         std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow}};
}

std::optional<file_id> identify(const char *path)
{
    // A handle that may neither read nor write, only be asked about the
    // file; folders need the backup flag to be opened at all.
    const HANDLE handle = ::CreateFileA(
        path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = ::GetFileType(handle) == FILE_TYPE_DISK &&
                       ::GetFileInformationByHandle(handle, &info);
    ::CloseHandle(handle);
    if (!known)
        return std::nullopt;
    return file_id{info.dwVolumeSerialNumber,
                   std::uint64_t{info.nFileIndexHigh} << 32 |
                       info.nFileIndexLow};
}

done empty_file(const sink &out)
{
    const errno_t error = ::_chsize_s(out.fd, 0);
    if (error != 0)
        return io_error{io_error::writing, out.name, error};
    return {};
}

void set_binary_mode(int fd)
{
    ::_setmode(fd, _O_BINARY);
}

#else

const char *temporary_folder()
{
    const char *folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

result<unique_fd> open_temporary(const char *folder)
{
#ifdef O_TMPFILE
    unique_fd file(::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (file)
        return file;
#endif
    // Where the file system has no unnamed files: a named one, unlinked at
    // once.
    char path[4096];
    if (!temporary_pattern(folder, path))
        return io_error{io_error::writing, folder, ENAMETOOLONG};
    unique_fd named(::mkstemp(path));
    if (!named || ::unlink(path) != 0)
        return io_error{io_error::writing, folder, errno};
    return named;
}

namespace {

file_facts facts_of(const struct stat &st)
{
    const file_kind kind = S_ISREG(st.st_mode)    ? file_kind::regular
                           : S_ISFIFO(st.st_mode) ? file_kind::pipe
                                                  : file_kind::other;
    return file_facts{kind,
                      static_cast<std::uint64_t>(st.st_size),
                      {static_cast<std::uint64_t>(st.st_dev),
                       static_cast<std::uint64_t>(st.st_ino)}};
}

} // namespace

std::optional<file_facts> examine(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return facts_of(st);
}

std::optional<file_id> identify(const char *path)
{
    struct stat st;
    if (::stat(path, &st) != 0)
        return std::nullopt;
    return facts_of(st).id;
}

done empty_file(const sink &out)
{
    while (::ftruncate(out.fd, 0) != 0) {
        if (errno != EINTR)
            return io_error{io_error::writing, out.name, errno};
    }
    return {};
}

void set_binary_mode(int) {}

#endif
