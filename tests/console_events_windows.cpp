// Starts zavrick.exe in this program's console, as a user's cmd.exe would,
// and sends the console's Ctrl-C in the middle of a conversion: the -o file
// must be left empty, and the run end as Ctrl-C ends a program. Then has it
// report a failure about a name outside the ANSI code page on the console,
// for tests/console_test.sh to read off the terminal. What it checks goes
// to FOLDER\report.txt.
//
// Usage: console_events ZAVRICK.EXE FOLDER
#include <cstdio>
#include <string>
#include <windows.h>

namespace {

// Ignores the console's events itself, without passing that on to the
// programs it starts, as SetConsoleCtrlHandler(nullptr, TRUE) would.
BOOL WINAPI ignore(DWORD)
{
    return TRUE;
}

std::wstring quoted(const std::wstring &word)
{
    return L"\"" + word + L"\"";
}

// Starts `command` in `folder`, in this console, with the console's own
// standard streams.
HANDLE start(std::wstring command, const std::wstring &folder)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                          nullptr, folder.c_str(), &startup, &process))
        return nullptr;
    ::CloseHandle(process.hThread);
    return process.hProcess;
}

long long size_of(const std::wstring &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return static_cast<long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

std::string header(unsigned data_size)
{
    auto le = [](unsigned value, int bytes) {
        std::string text;
        for (int i = 0; i < bytes; ++i)
            text += static_cast<char>(value >> (8 * i) & 0xFF);
        return text;
    };
    return "RIFF" + le(36 + data_size, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
           le(2, 2) + le(44100, 4) + le(176400, 4) + le(4, 2) + le(16, 2) +
           "data" + le(data_size, 4);
}

// The console shows text letter by letter among its own escapes, so the
// checks are written to a file of their own.
std::FILE *report = nullptr;
int failures = 0;

void check(bool passed, const char *what)
{
    std::fprintf(report, "%s: %s\n", passed ? "ok" : "FAILED", what);
    failures += passed ? 0 : 1;
}

// Ctrl-C while zavrick copies from a pipe into -o out.pcm, once the track
// has grown past a mebibyte, with more to come.
void ctrl_c_in_the_middle(const std::wstring &zavrick,
                          const std::wstring &folder)
{
    const std::wstring pipe_name = L"\\\\.\\pipe\\zavrick-console-" +
                                   std::to_wstring(::GetCurrentProcessId());
    const HANDLE pipe = ::CreateNamedPipeW(
        pipe_name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
        1 << 16, 0, 0, nullptr);
    const std::wstring out = folder + L"\\out.pcm";
    const HANDLE run =
        start(quoted(zavrick) + L" -o out.pcm " + pipe_name, folder);
    check(pipe != INVALID_HANDLE_VALUE && run != nullptr, "zavrick starts");
    if (pipe == INVALID_HANDLE_VALUE || !run)
        return;
    ::ConnectNamedPipe(pipe, nullptr);
    const std::string wav_header = header(64u << 20);
    DWORD written;
    ::WriteFile(pipe, wav_header.data(), 44, &written, nullptr);
    const std::string samples(1 << 16, '\x5a');
    for (int i = 0; i < 32; ++i)
        ::WriteFile(pipe, samples.data(), 1 << 16, &written, nullptr);
    for (int tries = 0; size_of(out) < (1 << 21) + 8 && tries < 3000; ++tries)
        ::Sleep(10);
    check(size_of(out) == (1 << 21) + 8, "the track grows");
    ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    const bool ended = ::WaitForSingleObject(run, 30000) == WAIT_OBJECT_0;
    DWORD status = 0;
    ::GetExitCodeProcess(run, &status);
    check(ended, "Ctrl-C ends the run");
    check(status == STATUS_CONTROL_C_EXIT,
          "with STATUS_CONTROL_C_EXIT, as Ctrl-C ends any program");
    check(size_of(out) == 0, "and leaves the -o file empty");
    ::CloseHandle(run);
    ::CloseHandle(pipe);
}

// A message about a name that code page 1252 can't hold, shown on the
// console.
void message_on_the_console(const std::wstring &zavrick,
                            const std::wstring &folder)
{
    const HANDLE run = start(
        quoted(zavrick) + L" -o out.pcm \"no \uFF26\uFF26\uFF16.wav\"", folder);
    check(run != nullptr, "zavrick starts");
    if (!run)
        return;
    ::WaitForSingleObject(run, 30000);
    DWORD status = 0;
    ::GetExitCodeProcess(run, &status);
    check(status == 1, "a missing input is a failure");
    ::CloseHandle(run);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: console_events ZAVRICK.EXE FOLDER\n");
        return 2;
    }
    report = ::_wfopen((std::wstring(argv[2]) + L"\\report.txt").c_str(), L"w");
    if (!report)
        return 2;
    ::SetConsoleCtrlHandler(ignore, TRUE);
    ctrl_c_in_the_middle(argv[1], argv[2]);
    message_on_the_console(argv[1], argv[2]);
    std::fclose(report);
    return failures == 0 ? 0 : 1;
}
