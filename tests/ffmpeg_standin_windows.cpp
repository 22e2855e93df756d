// Stands in for ffmpeg.exe in the test of the cmd recipes under Wine, which
// has none. The sources there are WAVE files of 16-bit 44.1 kHz stereo
// already, which it copies from its -i argument to its last one, as ffmpeg
// would convert them; like ffmpeg, it fails when the source can't be read.
#include <cwchar>
#include <windows.h>

int wmain(int argc, wchar_t **argv)
{
    const wchar_t *source = nullptr;
    for (int i = 1; i + 2 < argc; ++i) {
        if (std::wcscmp(argv[i], L"-i") == 0)
            source = argv[i + 1];
    }
    if (!source)
        return 1;
    return ::CopyFileW(source, argv[argc - 1], FALSE) ? 0 : 1;
}
