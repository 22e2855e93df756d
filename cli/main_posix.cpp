// zavrick: converts a 16-bit, 44.1 kHz, stereo PCM WAVE file into an MSU1
// audio track. The entry point on POSIX systems; Windows has its own, in
// main_windows.cpp.
#include "cli/run.hpp"
#include "io/file.hpp"
#include "io/signals.hpp"

int main(int argc, char **argv)
{
    hold_standard_streams();
    allow_every_descriptor();
    handle_signals();
    return run(argc, argv);
}
