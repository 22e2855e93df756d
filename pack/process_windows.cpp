// Child processes on Windows, through CreateProcessW: every name and
// argument in UTF-16, and every child in one job that ends with the pack.
#include "pack/process.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "io/utf16.hpp"

namespace {

std::wstring wide(std::string_view text)
{
    std::wstring units(text.size() + 1, L'\0');
    const auto count = utf16::from_utf8(text, units.data());
    units.resize(count.value_or(0));
    return units;
}

std::string narrow(const wchar_t *units, std::size_t count)
{
    std::string bytes(count * utf16::most_bytes_a_unit, '\0');
    bytes.resize(utf16::to_utf8(units, count, bytes.data()));
    return bytes;
}

// `argument` as the C runtime's own parsing of a command line reads it back
// (CommandLineToArgvW's rules): in quotes where it holds a blank or a
// quote, with a quote and the backslashes before it, or before the closing
// quote, escaped.
void append_quoted(std::wstring &line, const std::wstring &argument)
{
    if (!argument.empty() &&
        argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t unit : argument) {
        if (unit == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(unit == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += unit;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

// The job that every child is put in: when the pack ends, however it ends,
// the system ends them all.
HANDLE children_job()
{
    static const HANDLE job = [] {
        const HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        if (made) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags =
                JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            ::SetInformationJobObject(made, JobObjectExtendedLimitInformation,
                                      &limits, sizeof limits);
        }
        return made;
    }();
    return job;
}

// Owns a handle.
struct owned_handle {
    HANDLE handle = nullptr;
    ~owned_handle()
    {
        if (handle && handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
};

// The system's words for `code`, without the full stop and line end that
// they come with.
std::string words_of(DWORD code)
{
    wchar_t *words = nullptr;
    const DWORD units = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&words), 0, nullptr);
    std::string said = units == 0 ? "" : narrow(words, units);
    ::LocalFree(words);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' ||
                             said.back() == ' ' || said.back() == '.'))
        said.pop_back();
    return said.empty() ? "Windows error " + std::to_string(code) : said;
}

// The last error as an errno value where one says it, and otherwise in
// the system's own words.
start_failure failure_of_last_error()
{
    const DWORD code = ::GetLastError();
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return {ENOENT};
    case ERROR_ACCESS_DENIED:
        return {EACCES};
    case ERROR_BAD_EXE_FORMAT:
        return {ENOEXEC};
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return {ENOMEM};
    default:
        return {EINVAL, words_of(code)};
    }
}

// The folder this program was started from, with its separator; "" where
// it can't be told.
std::string own_folder()
{
    std::wstring path(32768, L'\0');
    const DWORD units = ::GetModuleFileNameW(nullptr, path.data(),
                                             static_cast<DWORD>(path.size()));
    if (units == 0 || units >= path.size())
        return {};
    path.resize(units);
    const auto separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return {};
    return narrow(path.data(), separator + 1);
}

bool can_run(const std::wstring &path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

result<started_process, start_failure>
start_process(const std::string &program,
              const std::vector<std::string> &arguments, int error_fd)
{
    // Inheritable only for this child: the caller starts one at a time,
    // and every other handle the program opens is kept from children.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    owned_handle read_end, write_end, null_input, error_output;
    if (!::CreatePipe(&read_end.handle, &write_end.handle, &inherited, 1 << 20))
        return failure_of_last_error();
    ::SetHandleInformation(read_end.handle, HANDLE_FLAG_INHERIT, 0);
    null_input.handle =
        ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherited, OPEN_EXISTING, 0, nullptr);
    if (null_input.handle == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(),
                           reinterpret_cast<HANDLE>(::_get_osfhandle(error_fd)),
                           ::GetCurrentProcess(), &error_output.handle, 0, TRUE,
                           DUPLICATE_SAME_ACCESS))
        return failure_of_last_error();

    const std::wstring path = wide(program);
    std::wstring line;
    append_quoted(line, path);
    for (const std::string &argument : arguments) {
        line += L' ';
        append_quoted(line, wide(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_input.handle;
    startup.hStdOutput = write_end.handle;
    startup.hStdError = error_output.handle;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE,
                          CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP |
                              DETACHED_PROCESS,
                          nullptr, nullptr, &startup, &started))
        return failure_of_last_error();
    // A pack that itself runs in a job that holds no other may not nest
    // one (Windows 7); its children then end only with the cleanup.
    if (const HANDLE job = children_job())
        ::AssignProcessToJobObject(job, started.hProcess);
    ::ResumeThread(started.hThread);
    ::CloseHandle(started.hThread);

    unique_fd output(::_open_osfhandle(
        reinterpret_cast<intptr_t>(read_end.handle), _O_RDONLY | _O_BINARY));
    if (!output) {
        ::TerminateProcess(started.hProcess, 1);
        ::CloseHandle(started.hProcess);
        return start_failure{EMFILE};
    }
    read_end.handle = nullptr; // the descriptor owns it now
    return started_process{reinterpret_cast<process_id>(started.hProcess),
                           std::move(output)};
}

void wait_until_ended(process_id id)
{
    ::WaitForSingleObject(reinterpret_cast<HANDLE>(id), INFINITE);
}

process_ending collect(process_id id)
{
    const auto handle = reinterpret_cast<HANDLE>(id);
    DWORD code = 0;
    ::GetExitCodeProcess(handle, &code);
    ::CloseHandle(handle);
    // An exception's status (0xC0000005) is what a crash leaves; cmd shows
    // it as a negative errorlevel.
    if ((code & 0xC0000000) == 0xC0000000)
        return {process_ending::crashed, static_cast<int>(code)};
    return {process_ending::exited, static_cast<int>(code)};
}

void end_process(process_id id)
{
    ::TerminateProcess(reinterpret_cast<HANDLE>(id), 1);
}

std::optional<std::string> variable_of(const char *name)
{
    const std::wstring wide_name = wide(name);
    const DWORD needed =
        ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (needed <= 1)
        return std::nullopt;
    std::wstring value(needed, L'\0');
    const DWORD units =
        ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
    if (units == 0 || units >= needed)
        return std::nullopt;
    return narrow(value.data(), units);
}

const char *const ffmpeg_install_hint =
    "get a Windows build of ffmpeg (ffmpeg.org lists them under Download) "
    "and put ffmpeg.exe on the PATH or beside zavrick-pack.exe, or name it "
    "with --ffmpeg";

std::optional<std::string> find_program(std::string_view name)
{
    // With ".exe" added where the name has no extension of its own.
    auto runnable = [](std::wstring path) -> std::optional<std::string> {
        const auto dot = path.find_last_of(L'.');
        const auto separator = path.find_last_of(L"\\/");
        if (dot == std::wstring::npos ||
            (separator != std::wstring::npos && dot < separator))
            path += L".exe";
        if (!can_run(path))
            return std::nullopt;
        return narrow(path.data(), path.size());
    };
    if (name.find_first_of("\\/:") != std::string_view::npos)
        return runnable(wide(name));
    auto in = [&](std::string folder) -> std::optional<std::string> {
        if (folder.empty())
            return std::nullopt;
        if (folder.back() != '\\' && folder.back() != '/')
            folder += '\\';
        folder += name;
        return runnable(wide(folder));
    };
    // The program's own folder first, as Windows itself looks: a user's
    // ffmpeg.exe goes beside zavrick-pack.exe.
    if (auto found = in(own_folder()))
        return found;
    const std::string search = variable_of("PATH").value_or("");
    // Entries are separated by ";", but inside quotes, which cmd takes
    // off: set PATH="C:\Program Files\ffmpeg (x64)\bin";%PATH%.
    std::string folder;
    bool quoted = false;
    for (std::size_t i = 0; i <= search.size(); ++i) {
        if (i == search.size() || (search[i] == ';' && !quoted)) {
            if (auto found = in(folder))
                return found;
            folder.clear();
        } else if (search[i] == '"') {
            quoted = !quoted;
        } else {
            folder += search[i];
        }
    }
    return std::nullopt;
}
