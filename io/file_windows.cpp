// The system calls of io/file.hpp on Windows. Every name goes to the system
// as UTF-16, through its wide calls, so that none passes through the ANSI
// code page, whose "best fit" would turn a name it can't hold into another
// file's.
#include "io/file.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <string_view>
#include <sys/stat.h>
#include <windows.h>
#include <winternl.h>

#include "io/utf16.hpp"

namespace {

// The longest name Windows takes, in UTF-16 units, with room for the end.
constexpr std::size_t longest_name = 32768;

// A UTF-8 name as the system's wide calls take it.
class wide_name {
  public:
    // False when `name` stands for no file: it is too long, or it is no
    // valid UTF-8, as with an unpaired surrogate kept as io/utf16.hpp says.
    bool convert(const char *name)
    {
        const std::string_view text(name);
        if (text.size() >= longest_name)
            return false;
        const auto units = utf16::from_utf8(text, units_);
        if (!units)
            return false;
        units_[*units] = L'\0';
        return true;
    }
    const wchar_t *get() const { return units_; }

  private:
    wchar_t units_[longest_name];
};

// Opens `path` with `flags`, in binary mode and kept from any child
// process; a failure names the path.
result<unique_fd> open_path(const char *path, int flags,
                            io_error::direction way)
{
    thread_local wide_name wide;
    if (!wide.convert(path))
        return io_error{way, path, ENOENT};
    unique_fd file(::_wopen(wide.get(), flags | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE));
    if (file)
        return file;
    const int error = errno;
    // A folder can't be opened for reading here at all; elsewhere its
    // reads fail, and so it fails as they do.
    const DWORD attributes = ::GetFileAttributesW(wide.get());
    if (way == io_error::reading && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return io_error{way, path, EISDIR};
    return io_error{way, path, error};
}

// The errno value closest to a failed call's system error, as the C
// runtime would set it.
int errno_of(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EIO;
    }
}

HANDLE handle_of(int fd)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// The facts of an open file on a disk, with its identity: the volume's
// serial number and the file's index (the C runtime's st_ino is always 0);
// nothing for what is no file on a disk; the errno value for a file on a
// disk whose identity the system can't tell, which is never taken for
// another file.
result<std::optional<file_facts>, int> disk_file_facts(HANDLE handle)
{
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        return std::optional<file_facts>{};
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info))
        return errno_of(::GetLastError());
    const std::uint64_t size =
        std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
    // In 100 ns steps since 1601, which is all the time that tells: in
    // nanoseconds since 1970, as elsewhere.
    constexpr std::int64_t steps_before_1970 = 116444736000000000;
    const auto written =
        static_cast<std::int64_t>(
            std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
            info.ftLastWriteTime.dwLowDateTime) -
        steps_before_1970;
    return std::optional<file_facts>{file_facts{
        file_kind::regular, size,
        file_id{info.dwVolumeSerialNumber,
                std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow,
                file_id::content_mark{size, written * 100}}}};
}

// Whether writes through `handle` go to the end of its file, whatever its
// position: a handle that may append but not write (">>" opens one so).
bool appends(HANDLE handle)
{
    PUBLIC_OBJECT_BASIC_INFORMATION basic;
    if (::NtQueryObject(handle, ObjectBasicInformation, &basic, sizeof basic,
                        nullptr) != 0)
        return false;
    return (basic.GrantedAccess & FILE_APPEND_DATA) &&
           !(basic.GrantedAccess & FILE_WRITE_DATA);
}

// The value of the environment variable `name` in UTF-8, or null when it
// is unset or empty. Kept until the next call.
const char *environment_value(const wchar_t *name)
{
    static wchar_t wide[longest_name];
    static char text[longest_name * utf16::most_bytes_a_unit];
    const DWORD units = ::GetEnvironmentVariableW(name, wide, longest_name);
    if (units == 0 || units >= longest_name)
        return nullptr;
    text[utf16::to_utf8(wide, units, text)] = '\0';
    return text;
}

// A descriptor for reading and writing that owns `handle`, the file `name`;
// the handle is closed where there is no descriptor to be had.
result<unique_fd> descriptor_of(HANDLE handle, const char *name)
{
    unique_fd file(::_open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                     _O_RDWR | _O_BINARY));
    if (!file) {
        ::CloseHandle(handle);
        return io_error{io_error::writing, name, EMFILE};
    }
    return file;
}

// Removes the name of the open file `handle` at once, as POSIX systems
// unlink, where the system can; elsewhere it stays until the last handle
// closes.
void remove_name_at_once(HANDLE handle)
{
    // FILE_DISPOSITION_INFO_EX, which the headers for Windows 7 lack.
    struct {
        DWORD flags;
    } disposition{0x1 | 0x2}; // DELETE | POSIX_SEMANTICS
    const auto file_disposition_info_ex =
        static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
    ::SetFileInformationByHandle(handle, file_disposition_info_ex, &disposition,
                                 sizeof disposition);
}

// Whether `path` names a pipe: \\.\pipe\NAME, or the same with "?" for
// "." or "/" for "\".
bool names_a_pipe(const char *path)
{
    auto slash = [](char c) { return c == '\\' || c == '/'; };
    if (!slash(path[0]) || !slash(path[1]) ||
        (path[2] != '.' && path[2] != '?') || !slash(path[3]))
        return false;
    const char *word = "pipe";
    for (int i = 0; i < 4; ++i) {
        if ((path[4 + i] | 0x20) != word[i])
            return false;
    }
    return slash(path[8]);
}

} // namespace

// A name that Windows hands over may hold an unpaired surrogate.
const bool backslash_separates_folders = true;
const bool names_may_hold_surrogates = true;

result<std::size_t> read_at(const source &in, std::uint64_t offset,
                            void *buffer, std::size_t size)
{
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
}

result<std::size_t> write_some(const sink &out, const void *buffer,
                               std::size_t size)
{
    DWORD written = 0;
    if (!::WriteFile(handle_of(out.fd), buffer,
                     static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)),
                     &written, nullptr))
        return io_error{io_error::writing, out.name,
                        errno_of(::GetLastError())};
    return std::size_t{written};
}

result<unique_fd> open_for_reading(const char *path)
{
    return open_path(path, _O_RDONLY, io_error::reading);
}

// Opening never waits for a writer here: a named pipe's server is there
// already, or the open fails.
outcome ready_for_reading(const source &)
{
    return {};
}

result<unique_fd> open_for_writing(const char *path)
{
    // Shared for reading, never for writing: one run at a time writes a
    // file, as lock_for_writing() makes it on POSIX systems.
    thread_local wide_name wide;
    if (!wide.convert(path))
        return io_error{io_error::writing, path, ENOENT};
    int fd = -1;
    errno_t error = ::_wsopen_s(&fd, wide.get(),
                                _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                                _SH_DENYWR, _S_IREAD | _S_IWRITE);
    if (error == EACCES && ::GetLastError() == ERROR_ACCESS_DENIED)
        error = ::_wsopen_s(&fd, wide.get(),
                            _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                            _SH_DENYWR, _S_IREAD | _S_IWRITE);
    if (error == 0)
        return unique_fd(fd);
    if (::GetLastError() != ERROR_SHARING_VIOLATION)
        return io_error{io_error::writing, path, error};
    // Whoever has it open lets others write it only if it writes it
    // itself: another run. A program that only reads it (a player) bars
    // writers.
    const HANDLE writer =
        ::CreateFileW(wide.get(), GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (writer != INVALID_HANDLE_VALUE)
        ::CloseHandle(writer);
    return io_error{.way = io_error::writing,
                    .name = path,
                    .reason = writer != INVALID_HANDLE_VALUE
                                  ? io_error::locked
                                  : io_error::in_use};
}

const char *temporary_folder()
{
    for (const wchar_t *name : {L"TMPDIR", L"TEMP", L"TMP"}) {
        if (const char *folder = environment_value(name))
            return folder;
    }
    return ".";
}

result<unique_fd> open_temporary(const char *folder)
{
    thread_local wide_name wide_folder;
    if (!wide_folder.convert(folder))
        return io_error{io_error::writing, folder, ENOENT};
    // A name of its own for each file of each thread: the process's id and
    // a count, tried again past a name that is taken.
    static std::atomic<unsigned> made{0};
    thread_local wchar_t path[longest_name];
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int tries = 0; handle == INVALID_HANDLE_VALUE; ++tries) {
        const int length =
            std::swprintf(path, longest_name, L"%ls\\zavrick-%lu-%u",
                          wide_folder.get(), ::GetCurrentProcessId(), made++);
        if (length < 0)
            return io_error{io_error::writing, folder, ENAMETOOLONG};
        // The system deletes the file when its last handle closes, however
        // the process ends; no other process can open it meanwhile, and
        // none inherits it. Where the system allows (Windows 10 1709 and
        // later, on NTFS), its name goes at once, so that not even the end
        // of the system itself can leave it behind.
        handle = ::CreateFileW(
            path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE &&
            (::GetLastError() != ERROR_FILE_EXISTS || tries == 100))
            return io_error{io_error::writing, folder,
                            errno_of(::GetLastError())};
    }
    remove_name_at_once(handle);
    return descriptor_of(handle, folder);
}

result<unique_fd> create_new_file(const char *path)
{
    // Shared for deleting, so that remove_name() can take the name of a
    // file that another thread has open.
    thread_local wide_name wide;
    if (!wide.convert(path))
        return io_error{io_error::writing, path, ENOENT};
    const HANDLE handle =
        ::CreateFileW(wide.get(), GENERIC_READ | GENERIC_WRITE | DELETE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return io_error{io_error::writing, path, errno_of(::GetLastError())};
    return descriptor_of(handle, path);
}

outcome replace_file(const char *from, const char *to)
{
    thread_local wide_name wide_from, wide_to;
    if (!wide_from.convert(from) || !wide_to.convert(to))
        return io_error{io_error::writing, to, ENOENT};
    if (::MoveFileExW(wide_from.get(), wide_to.get(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    const DWORD failed = ::GetLastError();
    // `from` was made in the same folder, so the folder can be written: a
    // file there that can't be replaced, and is neither read-only nor a
    // folder, is held open by another program (a player playing it),
    // whatever it lets others do with it.
    const DWORD attributes = ::GetFileAttributesW(wide_to.get());
    if ((failed == ERROR_ACCESS_DENIED || failed == ERROR_SHARING_VIOLATION) &&
        attributes != INVALID_FILE_ATTRIBUTES &&
        !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return io_error{
            .way = io_error::writing, .name = to, .reason = io_error::in_use};
    return io_error{io_error::writing, to, errno_of(failed)};
}

void remove_name(const char *path)
{
    // On the stack: a console event's thread calls this, and must not
    // wait for the C runtime to make room for it.
    wide_name wide;
    if (wide.convert(path))
        ::DeleteFileW(wide.get());
}

result<file_facts, int> examine(int fd)
{
    const HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE)
        return EBADF;
    const auto disk = disk_file_facts(handle);
    if (!disk)
        return disk.error();
    if (disk.value())
        return *disk.value();
    const file_kind kind = ::GetFileType(handle) == FILE_TYPE_PIPE
                               ? file_kind::pipe
                               : file_kind::other;
    return file_facts{kind, 0, std::nullopt};
}

std::optional<file_facts> look_up(const char *path)
{
    // Opening a named pipe, even only to ask about it, would take the one
    // connection its writer waits for; a pipe is no file on a disk anyway.
    if (names_a_pipe(path))
        return std::nullopt;
    thread_local wide_name wide;
    if (!wide.convert(path))
        return std::nullopt;
    // A handle that may neither read nor write, only be asked about the
    // file; folders need the backup flag to be opened at all.
    const HANDLE handle = ::CreateFileW(
        wide.get(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const auto facts = disk_file_facts(handle);
    ::CloseHandle(handle);
    if (!facts || !facts.value())
        return std::nullopt;
    return *facts.value();
}

std::optional<file_id> identify(const char *path)
{
    const auto facts = look_up(path);
    return facts ? facts->id : std::nullopt;
}

outcome lock_for_writing(const sink &out)
{
    OVERLAPPED whole = {};
    if (::LockFileEx(handle_of(out.fd),
                     LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                     MAXDWORD, MAXDWORD, &whole))
        return {};
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION)
        return io_error{.way = io_error::writing,
                        .name = out.name,
                        .reason = io_error::locked};
    // A file system that has no locks takes none, nor can a handle that
    // may only append (">>" opens one so) take one.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
        error == ERROR_ACCESS_DENIED)
        return {};
    return io_error{io_error::writing, out.name, errno_of(error)};
}

bool takes_a_readers_lock(int fd)
{
    OVERLAPPED whole = {};
    return ::LockFileEx(handle_of(fd), LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                        MAXDWORD, &whole) != 0;
}

result<write_start> start_of_writing(const sink &out)
{
    const auto facts = examine(out.fd);
    if (!facts)
        return io_error{io_error::writing, out.name, facts.error()};
    const auto position = position_of(out.fd);
    if (!position)
        return io_error{io_error::writing, out.name, errno};
    const std::uint64_t size = facts.value().size;
    return write_start{size, appends(handle_of(out.fd)) ? size : *position};
}

void allow_every_descriptor() {}

outcome flush_to_disk(const sink &out)
{
    if (::_commit(out.fd) != 0)
        return io_error{io_error::writing, out.name, errno};
    return {};
}

// NTFS keeps a rename in its journal; a folder's handle can't be flushed
// without backup privileges.
void flush_folder_of(const char *) {}

int duplicate_descriptor(int fd)
{
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), handle_of(fd),
                           ::GetCurrentProcess(), &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        errno = errno_of(::GetLastError());
        return -1;
    }
    const int made =
        ::_open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_BINARY);
    if (made < 0)
        ::CloseHandle(copy);
    return made;
}

outcome cut_file(const sink &out, std::uint64_t size)
{
    const errno_t error = ::_chsize_s(out.fd, static_cast<__int64>(size));
    if (error != 0)
        return io_error{io_error::writing, out.name, error};
    return {};
}

outcome empty_file(const sink &out)
{
    const errno_t error = ::_chsize_s(out.fd, 0);
    if (error != 0)
        return io_error{io_error::writing, out.name, error};
    return {};
}

void hold_standard_streams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::_get_osfhandle(fd) == -1)
            ::_wopen(L"NUL", fd == 0 ? _O_WRONLY : _O_RDONLY);
    }
}

bool is_terminal(int fd)
{
    DWORD mode;
    return ::GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)),
                            &mode) != 0;
}

bool terminal_takes_escapes(int fd)
{
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
    constexpr DWORD ENABLE_VIRTUAL_TERMINAL_PROCESSING = 0x0004;
#endif
    const HANDLE console = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    DWORD mode;
    if (!::GetConsoleMode(console, &mode))
        return false;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)
        return true;
    // A console before Windows 10 refuses the mode.
    return ::SetConsoleMode(console,
                            mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void set_binary_mode(int fd)
{
    ::_setmode(fd, _O_BINARY);
}

namespace {

// Writes `message`, UTF-8 with "\n" line ends, to `handle` as the system
// shows text: a console as UTF-16, anything else as UTF-8 with "\r\n".
// At most longest_name - 1 bytes go out.
bool write_shown(HANDLE handle, std::string_view message)
{
    // Room for every unit of a message and a carriage return for each of
    // its line ends.
    thread_local wchar_t wide[2 * longest_name];
    thread_local char bytes[2 * longest_name * utf16::most_bytes_a_unit];
    message = message.substr(0, std::min(message.size(), longest_name - 1));
    std::size_t units = 0;
    for (std::size_t line = 0; line < message.size();) {
        const std::size_t end =
            std::min(message.find('\n', line), message.size());
        units += utf16::from_utf8_for_display(message.substr(line, end - line),
                                              wide + units);
        if (end < message.size()) {
            wide[units++] = L'\r';
            wide[units++] = L'\n';
        }
        line = end + 1;
    }
    DWORD mode;
    DWORD written;
    if (::GetConsoleMode(handle, &mode))
        return ::WriteConsoleW(handle, wide, static_cast<DWORD>(units),
                               &written, nullptr) != 0;
    const std::size_t length = utf16::to_utf8(wide, units, bytes);
    return ::WriteFile(handle, bytes, static_cast<DWORD>(length), &written,
                       nullptr) != 0 &&
           written == length;
}

} // namespace

void write_message(const char *text, std::size_t size)
{
    write_shown(handle_of(2), std::string_view(text, size));
}

outcome write_text(const sink &out, const char *text, std::size_t size)
{
    // A line at a time, so that no line is cut.
    std::string_view rest(text, size);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size() - 1);
        if (!write_shown(handle_of(out.fd), rest.substr(0, end + 1)))
            return io_error{io_error::writing, out.name,
                            errno_of(::GetLastError())};
        rest.remove_prefix(end + 1);
    }
    return {};
}
