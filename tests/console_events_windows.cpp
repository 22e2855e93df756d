// Starts zavrick.exe in this program's console, as a user's cmd.exe would,
// and sends the console's Ctrl-C in the middle of a conversion: the -o file
// must be left empty, and the run end as Ctrl-C ends a program. Then has it
// report a failure about a name outside the ANSI code page on the console,
// for tests/console_test.sh to read off the terminal. Then starts
// zavrick-pack.exe on four tracks at once, with a decoder that takes its
// time, and sends Ctrl-C while they are made: the old tracks must stay, no
// temporary file may be left, and the run end as Ctrl-C ends a program,
// even where a decoder that Ctrl-C reached would end with status 0.
// What it checks goes to FOLDER\report.txt.
//
// Usage: console_events ZAVRICK.EXE FOLDER ZAVRICK-PACK.EXE FFMPEG.EXE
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

void write_whole(const std::wstring &path, const std::string &bytes)
{
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                nullptr);
    ::CloseHandle(file);
}

std::string read_whole(const std::wstring &path)
{
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    char bytes[64];
    DWORD got = 0;
    ::ReadFile(file, bytes, sizeof bytes, &got, nullptr);
    ::CloseHandle(file);
    return std::string(bytes, got);
}

// How many of the pack's temporary tracks, ".game-N.pcm.partK", are there,
// or with `at_least`, how many hold that many bytes.
int temporary_tracks(const std::wstring &folder, DWORD at_least = 0)
{
    WIN32_FIND_DATAW found;
    const HANDLE search =
        ::FindFirstFileW((folder + L"\\.game-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int count = 0;
    do {
        if (found.nFileSizeHigh > 0 || found.nFileSizeLow >= at_least)
            ++count;
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return count;
}

void ctrl_c_in_a_pack(const std::wstring &pack, const std::wstring &ffmpeg,
                      const std::wstring &folder)
{
    std::string list;
    const std::string samples(4 * 44100 * 2, '\x5a');
    for (int n = 1; n <= 4; ++n) {
        // Half of them as Wine would end them, with status 0.
        const std::string source =
            (n % 2 ? "slow-quits" : "slow") + std::to_string(n) + ".wav";
        write_whole(folder + L"\\" + std::wstring(source.begin(), source.end()),
                    header(static_cast<unsigned>(samples.size())) + samples);
        write_whole(folder + L"\\game-" + std::to_wstring(n) + L".pcm",
                    "old track");
        list += std::to_string(n) + " " + source + " 0\r\n";
    }
    write_whole(folder + L"\\tracks.txt", list);
    write_whole(folder + L"\\game.sfc", "ROM");
    const HANDLE run = start(quoted(pack) + L" -q -j 4 --ffmpeg " +
                                 quoted(ffmpeg) + L" tracks.txt game.sfc",
                             folder);
    check(run != nullptr, "zavrick-pack starts");
    if (!run)
        return;
    // Once every decoder has sent some audio, so that none is still being
    // started when Ctrl-C comes: under Wine, a Ctrl-C at that moment has
    // twice left the pack waiting, with no handler run.
    constexpr DWORD some_audio = 8 + 3 * 4096;
    for (int tries = 0;
         temporary_tracks(folder, some_audio) < 4 && tries < 3000; ++tries)
        ::Sleep(10);
    check(temporary_tracks(folder, some_audio) == 4,
          "the four tracks are being made");
    ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    const bool ended = ::WaitForSingleObject(run, 30000) == WAIT_OBJECT_0;
    DWORD status = 0;
    ::GetExitCodeProcess(run, &status);
    check(ended, "Ctrl-C ends the pack");
    check(status == STATUS_CONTROL_C_EXIT,
          "with STATUS_CONTROL_C_EXIT, as Ctrl-C ends any program");
    for (int tries = 0; temporary_tracks(folder) > 0 && tries < 500; ++tries)
        ::Sleep(10);
    check(temporary_tracks(folder) == 0, "and leaves no temporary track");
    bool kept = true;
    for (int n = 1; n <= 4; ++n)
        kept = kept && read_whole(folder + L"\\game-" + std::to_wstring(n) +
                                  L".pcm") == "old track";
    check(kept, "and every old track as it was");
    ::CloseHandle(run);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: console_events ZAVRICK.EXE FOLDER "
                             "ZAVRICK-PACK.EXE FFMPEG.EXE\n");
        return 2;
    }
    report = ::_wfopen((std::wstring(argv[2]) + L"\\report.txt").c_str(), L"w");
    if (!report)
        return 2;
    ::SetConsoleCtrlHandler(ignore, TRUE);
    ctrl_c_in_the_middle(argv[1], argv[2]);
    message_on_the_console(argv[1], argv[2]);
    ctrl_c_in_a_pack(argv[3], argv[4], argv[2]);
    std::fclose(report);
    return failures == 0 ? 0 : 1;
}
