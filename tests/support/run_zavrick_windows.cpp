// run_zavrick on Windows: CreateProcessW with pipes, and a thread for each
// stream, since Windows pipes can't be polled. Arguments, folders and
// names go to the system as UTF-16, so that a test can pass any name.
#include "tests/support/run_zavrick.hpp"

#include "tests/support/stream_ends.hpp"
#include "tests/support/test_platform.hpp"

#include <algorithm>
#include <cwchar>
#include <stdexcept>
#include <thread>
#include <windows.h>

namespace {

// Quotes one argument the way the C runtime splits a command line.
std::string quote(const std::string &arg)
{
    // An empty argument needs its quotes, or it would vanish from the command line. Words without
    // blanks or quotes pass unchanged, backslashes included, since a backslash is special only in
    // front of a double quote.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos)
        return arg;
    std::string quoted = "\"";
    for (std::size_t i = 0;; ++i) {
        // What follows a run of backslashes decides how many are written, so the run is counted
        // first.
        std::size_t backslashes = 0;
        while (i < arg.size() && arg[i] == '\\') {
            ++i;
            ++backslashes;
        }
        if (i == arg.size()) {
            quoted.append(backslashes * 2, '\\');
            break;
        }
        // One backslash more than double makes the quote literal: a single backslash before a
        // quote comes out as three, then the quote.
        if (arg[i] == '"')
            quoted.append(backslashes * 2 + 1, '\\');
        else
            quoted.append(backslashes, '\\');
        quoted += arg[i];
    }
    return quoted + "\"";
}

// A path of the build, which under Wine is a Unix path, as Windows names it.
std::string windows_path(std::string path)
{
    // Wine maps drive Z: to the Unix root, so /tmp/x becomes Z:\tmp\x.
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The test process opens the redirected files itself, and its current folder isn't the child's, so
// a relative name must be joined to the run's folder first.
std::string in_folder(const std::string &path, const std::string &folder)
{
    const bool absolute =
        path.size() > 1 && (path[1] == ':' || path[0] == '\\');
    return absolute || folder.empty() ? path : folder + "\\" + path;
}

// Sole owner of a HANDLE: moving empties the source, so each one is closed once. A null handle
// also tells the feeding and draining threads that a stream has no pipe.
class handle {
  public:
    handle() = default;
    explicit handle(HANDLE h) : h_(h) {}
    handle(handle &&other) noexcept : h_(other.release()) {}
    handle &operator=(handle &&other) noexcept
    {
        close();
        h_ = other.release();
        return *this;
    }
    ~handle() { close(); }
    HANDLE get() const { return h_; }
    HANDLE release()
    {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    void close()
    {
        if (h_ && h_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(h_);
        h_ = nullptr;
    }

  private:
    HANDLE h_ = nullptr;
};

// TRUE lets the child inherit what is opened with these attributes; its standard streams depend on
// that.
SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

// A pipe whose child end is inherited and whose parent end is not.
void create_pipe_handles(handle &read_end, handle &write_end, bool child_reads)
{
    // CreatePipe makes both ends inheritable, so the parent's end loses the flag afterwards. A
    // child holding the write end of its own input would never see that input end.
    HANDLE r, w;
    if (!::CreatePipe(&r, &w, &inheritable, 1 << 16))
        throw std::runtime_error("CreatePipe failed");
    read_end = handle(r);
    write_end = handle(w);
    ::SetHandleInformation(child_reads ? w : r, HANDLE_FLAG_INHERIT, 0);
}

handle open_file(const std::string &path, DWORD access, DWORD creation,
                 DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE |
                                 FILE_SHARE_DELETE)
{
    HANDLE h = ::CreateFileW(wide(path).c_str(), access, sharing, &inheritable,
                             creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("can't open " + path);
    return handle(h);
}

// The environment block of this process with `extra` in front.
std::wstring environment(const std::vector<std::string> &extra)
{
    // The block is a run of null-terminated strings closed by one more null: A=1 and B=2 give
    // A=1\0B=2\0\0.
    std::wstring block;
    for (const std::string &variable : extra)
        block += wide(variable) + L'\0';
    wchar_t *strings = ::GetEnvironmentStringsW();
    for (const wchar_t *p = strings; *p; p += std::wcslen(p) + 1)
        block += std::wstring(p) + L'\0';
    ::FreeEnvironmentStringsW(strings);
    return block + L'\0';
}

} // namespace

bool runs_under_qemu()
{
    return false;
}

run_result run_zavrick(const std::vector<std::string> &args,
                       const run_options &options)
{
    // Only the program's path has its slashes turned; the arguments are quoted but otherwise reach
    // the program as the test wrote them.
    std::string command = quote(windows_path(
        options.program.empty() ? ZAVRICK_BINARY : options.program));
    for (const std::string &arg : args) {
        command += ' ';
        command += quote(arg);
    }

    handle stdin_read, stdin_write, stdout_read, stdout_write, stderr_read,
        stderr_write;
    // With a file, the parent's end of the stream stays null, and the thread serving it finishes
    // at once.
    if (options.stdin_file.empty())
        create_pipe_handles(stdin_read, stdin_write, true);
    else
        stdin_read = open_file(in_folder(options.stdin_file, options.cwd),
                               GENERIC_READ, OPEN_EXISTING,
                               options.stdin_bars_writers
                                   ? FILE_SHARE_READ
                                   : FILE_SHARE_READ | FILE_SHARE_WRITE |
                                         FILE_SHARE_DELETE);
    // FILE_APPEND_DATA without the right to write elsewhere sends each write to the end of the
    // file, and OPEN_ALWAYS keeps what it already holds.
    if (options.stdout_file.empty())
        create_pipe_handles(stdout_read, stdout_write, false);
    else
        stdout_write =
            open_file(in_folder(options.stdout_file, options.cwd),
                      options.stdout_read_write ? GENERIC_READ | GENERIC_WRITE
                                                : FILE_APPEND_DATA,
                      OPEN_ALWAYS);
    if (options.stderr_file.empty())
        create_pipe_handles(stderr_read, stderr_write, false);
    else
        stderr_write = open_file(in_folder(options.stderr_file, options.cwd),
                                 GENERIC_WRITE, CREATE_ALWAYS);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = stdin_read.get();
    startup.hStdOutput = stdout_write.get();
    startup.hStdError = stderr_write.get();
    std::wstring env = environment(options.env);
    // CreateProcessW may modify the command line, so it gets a writable buffer.
    std::wstring command_line = wide(command);
    const std::wstring cwd = wide(options.cwd);
    PROCESS_INFORMATION process{};
    // Wine gives a new process a while to start; on a loaded machine that
    // can run out, and the start is tried again.
    for (int tries = 1;; ++tries) {
        if (::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr,
                             TRUE, CREATE_UNICODE_ENVIRONMENT,
                             options.env.empty() ? nullptr : env.data(),
                             options.cwd.empty() ? nullptr : cwd.c_str(),
                             &startup, &process))
            break;
        // After the third failure the error is thrown, so at most two pauses of a second occur.
        if (tries == 3)
            throw std::runtime_error("CreateProcess failed, error " +
                                     std::to_string(::GetLastError()));
        ::Sleep(1000);
    }
    handle child(process.hProcess);
    ::CloseHandle(process.hThread);
    // The parent must drop its copies of the child's ends before reading: while it held a write
    // end, the drain would never see the end of the output, and the join below would hang.
    stdin_read.close();
    stdout_write.close();
    stderr_write.close();

    run_result result{.status = -1};
    std::thread feeder([&] {
        const std::string &input = options.input;
        for (std::size_t fed = 0; stdin_write.get() && fed < input.size();) {
            std::size_t size = input.size() - fed;
            if (options.piece != 0)
                size = std::min(size, options.piece);
            DWORD written = 0;
            // A failed write means that the child no longer reads; feeding then stops without
            // failing the run.
            if (!::WriteFile(stdin_write.get(), input.data() + fed,
                             static_cast<DWORD>(size), &written, nullptr))
                break;
            fed += written;
            if (options.piece != 0)
                ::Sleep(0);
        }
        // Closing the pipe is what tells the child that its input has ended, also when the input
        // is empty.
        stdin_write.close();
    });
    stream_ends out(options.out_limit), err(0);
    // Reading fails once the last write end is closed, which ends the loop. Each thread fills its
    // own stream_ends, so no lock is needed.
    auto drain = [](handle &from, stream_ends &into) {
        char buffer[65536];
        DWORD got = 0;
        while (from.get() &&
               ::ReadFile(from.get(), buffer, sizeof buffer, &got, nullptr) &&
               got > 0)
            into.append(buffer, got);
    };
    std::thread out_reader([&] { drain(stdout_read, out); });
    std::thread err_reader([&] { drain(stderr_read, err); });
    if (options.meanwhile)
        options.meanwhile(static_cast<int>(process.dwProcessId));
    ::WaitForSingleObject(child.get(), INFINITE);
    // The pipes may still hold output when the process has exited, so the results are taken only
    // after the readers are done.
    feeder.join();
    out_reader.join();
    err_reader.join();
    result.out = out.head();
    result.out_tail = out.tail();
    result.out_size = out.size();
    result.err_as_written = err.head();
    DWORD status = 0;
    ::GetExitCodeProcess(child.get(), &status);
    // Codes above 0x7FFFFFFF turn negative: an access violation, 0xC0000005, gives -1073741819.
    result.status = static_cast<int>(status);
    // Messages end their lines with "\r\n" on Windows.
    result.err = without_returns(result.err_as_written);
    return result;
}
