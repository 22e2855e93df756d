// The system calls of io/file.hpp on POSIX systems.
#include "io/file.hpp"

#include "io/signals.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// What the build found of this system (cmake/features.cmake): a build that
// did not say would take a branch meant for another.
#if !defined(ZAVRICK_HAVE_ST_MTIM) || !defined(ZAVRICK_HAVE_O_TMPFILE) ||      \
    !defined(ZAVRICK_HAVE_STATX)
#error                                                                         \
    "ZAVRICK_HAVE_ST_MTIM, ZAVRICK_HAVE_O_TMPFILE and ZAVRICK_HAVE_STATX come from the build: build with CMake"
#endif
#if ZAVRICK_HAVE_STATX
#include <sys/sysmacros.h>
#endif
// A 32-bit off_t would fail every file past 2 GiB.
static_assert(sizeof(off_t) == 8,
              "off_t must have 64 bits: build with _FILE_OFFSET_BITS=64");

namespace {

// Runs `call` until it is not interrupted, and returns what it returned.
template <typename system_call> auto retried(system_call call)
{
    for (;;) {
        const auto got = call();
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// Opens `path` with `flags`; a failure names the path.
result<unique_fd> open_path(const char *path, int flags,
                            io_error::direction way)
{
    unique_fd file(
        retried([&] { return ::open(path, flags | O_CLOEXEC, 0666); }));
    if (!file)
        return io_error{way, path, errno};
    return file;
}

// When the file was last changed, in nanoseconds since 1970.
std::int64_t modified_ns(const struct stat &st)
{
#if ZAVRICK_HAVE_ST_MTIM
    return std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
#else
    return std::int64_t{st.st_mtimespec.tv_sec} * 1000000000 +
           st.st_mtimespec.tv_nsec;
#endif
}

file_facts facts_of(const struct stat &st)
{
    const file_kind kind = S_ISREG(st.st_mode)    ? file_kind::regular
                           : S_ISFIFO(st.st_mode) ? file_kind::pipe
                           : S_ISBLK(st.st_mode)  ? file_kind::block_device
                                                  : file_kind::other;
    // Two nodes for one device are two inodes, but one device; no file
    // system has a device number of all ones.
    const bool device = S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode);
    file_id id = device ? file_id{~std::uint64_t{0},
                                  static_cast<std::uint64_t>(st.st_rdev)}
                        : file_id{static_cast<std::uint64_t>(st.st_dev),
                                  static_cast<std::uint64_t>(st.st_ino)};
    if (kind == file_kind::regular)
        id.content = file_id::content_mark{
            static_cast<std::uint64_t>(st.st_size), modified_ns(st)};
    return file_facts{kind, static_cast<std::uint64_t>(st.st_size), id};
}

} // namespace

// POSIX names are bytes: one that is no UTF-8 is shown escaped.
const bool backslash_separates_folders = false;
const bool names_may_hold_surrogates = false;

result<std::size_t> read_at(const source &in, std::uint64_t offset,
                            void *buffer, std::size_t size)
{
    auto *bytes = static_cast<unsigned char *>(buffer);
    std::size_t count = 0;
    while (count < size) {
        const auto n = ::pread(in.fd, bytes + count, size - count,
                               static_cast<off_t>(offset + count));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return io_error{io_error::reading, in.name, errno};
        if (n == 0)
            break;
        count += static_cast<std::size_t>(n);
    }
    return count;
}

result<std::size_t> write_some(const sink &out, const void *buffer,
                               std::size_t size)
{
    const auto n = retried([&] { return ::write(out.fd, buffer, size); });
    if (n < 0)
        return io_error{io_error::writing, out.name, errno};
    return static_cast<std::size_t>(n);
}

result<unique_fd> open_for_reading(const char *path)
{
    // Opened without waiting, a file under a lease is EAGAIN (EWOULDBLOCK)
    // until its holder lets it go: waited for, as a plain open waits. Only
    // a named pipe waits for anything else, and its open never fails so.
    auto opened = open_path(path, O_RDONLY | O_NONBLOCK, io_error::reading);
    if (!opened && (opened.error().errno_value == EAGAIN ||
                    opened.error().errno_value == EWOULDBLOCK))
        return open_path(path, O_RDONLY, io_error::reading);
    return opened;
}

outcome ready_for_reading(const source &in)
{
    if (in.origin == source::standard_input)
        return {};
    // A pipe opened without waiting reads as ended until a writer comes;
    // poll waits for it, and for its first bytes or its going.
    if (in.facts.kind == file_kind::pipe) {
        pollfd ready{in.fd, POLLIN, 0};
        if (retried([&] { return ::poll(&ready, 1, -1); }) < 0)
            return io_error{io_error::reading, in.name, errno};
    }
    const int flags = ::fcntl(in.fd, F_GETFL);
    if (flags < 0 || ::fcntl(in.fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        return io_error{io_error::reading, in.name, errno};
    return {};
}

result<unique_fd> open_for_writing(const char *path)
{
    // A named pipe opened for reading too would count as its own reader,
    // and a reader that waits for a writer would find it gone at once.
    struct stat st;
    if (::stat(path, &st) == 0 && S_ISFIFO(st.st_mode))
        return open_path(path, O_WRONLY, io_error::writing);
    auto opened = open_path(path, O_RDWR | O_CREAT, io_error::writing);
    if (!opened && opened.error().errno_value == EACCES)
        return open_path(path, O_WRONLY | O_CREAT, io_error::writing);
    return opened;
}

const char *temporary_folder()
{
    const char *folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

result<unique_fd> open_temporary(const char *folder)
{
#if ZAVRICK_HAVE_O_TMPFILE
    unique_fd file(retried(
        [&] { return ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); }));
    if (file)
        return file;
#endif
    // Where the file system has no unnamed files: a named one, unlinked at
    // once.
    char path[4096];
    const int length =
        std::snprintf(path, sizeof path, "%s/zavrick-XXXXXX", folder);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof path)
        return io_error{io_error::writing, folder, ENAMETOOLONG};
    const signals_held held;
#if ZAVRICK_HAVE_MKOSTEMP
    unique_fd named(retried([&] { return ::mkostemp(path, O_CLOEXEC); }));
#else
    // Without mkostemp, close-on-exec comes a moment after the file.
    unique_fd named(retried([&] { return ::mkstemp(path); }));
    if (named)
        ::fcntl(named.get(), F_SETFD, FD_CLOEXEC);
#endif
    if (!named)
        return io_error{io_error::writing, folder, errno};
    if (retried([&] { return ::unlink(path); }) != 0)
        return io_error{io_error::writing, folder, errno};
    return named;
}

result<unique_fd> create_new_file(const char *path)
{
    return open_path(path, O_RDWR | O_CREAT | O_EXCL, io_error::writing);
}

outcome replace_file(const char *from, const char *to)
{
    if (::rename(from, to) != 0)
        return io_error{io_error::writing, to, errno};
    return {};
}

void remove_name(const char *path)
{
    ::unlink(path);
}

namespace {

// The file at `path` from `folder`, or at `folder` itself where `path` is
// empty, as its file system has it now: a FUSE view (mergerfs, bindfs)
// may otherwise answer with the size and time it cached, a file's that has
// since been written. Returns what stat would, with errno set.
int stat_now([[maybe_unused]] int folder, const char *path, struct stat &st)
{
#if ZAVRICK_HAVE_STATX
    struct statx now;
    const int flags = (*path ? 0 : AT_EMPTY_PATH) | AT_STATX_FORCE_SYNC;
    if (::statx(folder, path, flags, STATX_BASIC_STATS, &now) == 0) {
        st = {};
        st.st_mode = now.stx_mode;
        st.st_ino = now.stx_ino;
        st.st_dev = makedev(now.stx_dev_major, now.stx_dev_minor);
        st.st_rdev = makedev(now.stx_rdev_major, now.stx_rdev_minor);
        st.st_size = static_cast<off_t>(now.stx_size);
        st.st_mtim.tv_sec =
            static_cast<decltype(st.st_mtim.tv_sec)>(now.stx_mtime.tv_sec);
        st.st_mtim.tv_nsec =
            static_cast<decltype(st.st_mtim.tv_nsec)>(now.stx_mtime.tv_nsec);
        return 0;
    }
    // A kernel or a file system that has no statx.
    if (errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
        return -1;
#endif
    return *path ? ::stat(path, &st) : ::fstat(folder, &st);
}

} // namespace

result<file_facts, int> examine(int fd)
{
    struct stat st;
    if (retried([&] { return stat_now(fd, "", st); }) != 0)
        return errno;
    return facts_of(st);
}

std::optional<file_facts> look_up(const char *path)
{
    struct stat st;
    if (stat_now(AT_FDCWD, path, st) != 0)
        return std::nullopt;
    return facts_of(st);
}

std::optional<file_id> identify(const char *path)
{
    const auto facts = look_up(path);
    return facts ? facts->id : std::nullopt;
}

outcome lock_for_writing(const sink &out)
{
    // A record lock belongs to the process, so that two -o options that
    // name one file share it; flock's would not.
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (retried([&] { return ::fcntl(out.fd, F_SETLK, &whole); }) == 0)
        return {};
    if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP)
        return {};
    if (errno != EACCES && errno != EAGAIN)
        return io_error{io_error::writing, out.name, errno};
    // Whose lock it is: a reader's (Python's lockf(LOCK_SH), say) or a
    // writer's. It may have gone meanwhile; a writer's is the likelier.
    struct flock held = whole;
    const bool reader =
        retried([&] { return ::fcntl(out.fd, F_GETLK, &held); }) == 0 &&
        held.l_type == F_RDLCK;
    return io_error{.way = io_error::writing,
                    .name = out.name,
                    .reason = reader ? io_error::locked_for_reading
                                     : io_error::locked};
}

bool takes_a_readers_lock(int fd)
{
    struct flock whole = {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    return retried([&] { return ::fcntl(fd, F_SETLK, &whole); }) == 0;
}

result<write_start> start_of_writing(const sink &out)
{
    const int flags = ::fcntl(out.fd, F_GETFL);
    const auto facts = examine(out.fd);
    const auto position = position_of(out.fd);
    if (flags < 0 || !facts || !position)
        return io_error{io_error::writing, out.name, errno};
    const std::uint64_t size = facts.value().size;
    return write_start{size, (flags & O_APPEND) ? size : *position};
}

outcome flush_to_disk(const sink &out)
{
    if (retried([&] { return ::fsync(out.fd); }) != 0)
        return io_error{io_error::writing, out.name, errno};
    return {};
}

void flush_folder_of(const char *path)
{
    std::string folder(path);
    const auto slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? "."
             : slash == 0               ? "/"
                                        : folder.substr(0, slash);
    const unique_fd opened(retried([&] {
        return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }));
    if (opened)
        retried([&] { return ::fsync(opened.get()); });
}

int duplicate_descriptor(int fd)
{
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

outcome cut_file(const sink &out, std::uint64_t size)
{
    while (::ftruncate(out.fd, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR)
            return io_error{io_error::writing, out.name, errno};
    }
    return {};
}

outcome empty_file(const sink &out)
{
    while (::ftruncate(out.fd, 0) != 0) {
        if (errno != EINTR)
            return io_error{io_error::writing, out.name, errno};
    }
    return {};
}

void allow_every_descriptor()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
        limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void hold_standard_streams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    }
}

bool is_terminal(int fd)
{
    return ::isatty(fd) == 1;
}

bool terminal_takes_escapes(int)
{
    return true;
}

void set_binary_mode(int) {}

void write_message(const char *text, std::size_t size)
{
    // There is nowhere left to report a message that can't be written.
    std::fwrite(text, 1, size, stderr);
}

outcome write_text(const sink &out, const char *text, std::size_t size)
{
    return write_all(out, text, size);
}
