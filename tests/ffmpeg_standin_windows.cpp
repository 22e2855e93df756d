// Stands in for ffmpeg.exe in the tests of zavrick-pack.exe under Wine,
// which has none. Its sources are WAVE files of 16-bit 44.1 kHz stereo
// already, which it copies from its -i argument ("file:" and a path) to its
// standard output, as ffmpeg would decode them. Like ffmpeg, it fails, with
// words on its error output, when the source can't be read or is no WAVE
// file; a source whose name holds "crash" is copied halfway, and then the
// stand-in crashes as a program does, with an access violation's status;
// one whose name holds "slow" is copied a little at a time, as a decoder
// that takes its time: 4 KiB each 200 ms, so that no track of a few
// seconds is done before a loaded machine has started all of them.
// Ctrl-C, Ctrl-Break or the closing of its console ends it as they end a
// program on Windows, with STATUS_CONTROL_C_EXIT; one whose source's name
// holds "quits" exits with 0 instead, cutting its output short, as Wine 8
// ends a program that has no handler of its own.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <windows.h>

namespace {

bool quits = false;

BOOL WINAPI end_as_windows_does(DWORD)
{
    ::ExitProcess(quits ? 0 : STATUS_CONTROL_C_EXIT);
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    ::SetConsoleCtrlHandler(end_as_windows_does, TRUE);
    const wchar_t *source = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::wcscmp(argv[i], L"-i") == 0)
            source = argv[i + 1];
    }
    if (!source || std::wcsncmp(source, L"file:", 5) != 0) {
        std::fputs("[fatal] no file: input\n", stderr);
        return 1;
    }
    source += 5;
    const HANDLE in = ::CreateFileW(source, GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        std::fputs("[error] No such file or directory\n", stderr);
        return 1;
    }
    static char bytes[1 << 24];
    DWORD size = 0;
    ::ReadFile(in, bytes, sizeof bytes, &size, nullptr);
    ::CloseHandle(in);
    if (size < 4 || std::memcmp(bytes, "RIFF", 4) != 0) {
        std::fputs("[error] Invalid data found when processing input\n",
                   stderr);
        return 1;
    }
    const bool crash = std::wcsstr(source, L"crash") != nullptr;
    const bool slow = std::wcsstr(source, L"slow") != nullptr;
    quits = std::wcsstr(source, L"quits") != nullptr;
    const DWORD end = crash ? size / 2 : size;
    for (DWORD at = 0; at < end;) {
        const DWORD piece = slow ? std::min<DWORD>(end - at, 4096) : end - at;
        DWORD written = 0;
        if (!::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes + at, piece,
                         &written, nullptr))
            return 1;
        at += written;
        if (slow)
            ::Sleep(200);
    }
    if (crash)
        ::ExitProcess(0xC0000005);
    return 0;
}
