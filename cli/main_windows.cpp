// zavrick: converts a 16-bit, 44.1 kHz, stereo PCM WAVE file into an MSU1
// audio track. The entry point on Windows, which hands the arguments over
// as UTF-16; the program takes them as UTF-8.
#include "cli/run.hpp"
#include "io/arguments.hpp"
#include "io/file.hpp"
#include "io/signals.hpp"

int wmain(int argc, wchar_t **argv)
{
    hold_standard_streams();
    allow_every_descriptor();
    handle_signals();
    int count = 0;
    const char *const *arguments = arguments_in_utf8(argc, argv, count);
    return run(count, arguments);
}
