#include "cli/texts.hpp"

#include <cstdio>

namespace {

#define USAGE                                                                  \
    "Usage: zavrick [-o outfile] [-l looppoint] [-i introfile] FILE.wav\n"

constexpr char usage[] = USAGE;

constexpr char help[] =
    "zavrick 0.1\n"
    "\n" USAGE "Converts wave-files to a MSU1-compatible format.\n"
    "Input is required to be a RIFF WAVE file in 16bit, 44.1kHz, 2ch PCM "
    "format.\n"
    "Set filename to '-' to read from stdin.\n"
    "\n"
    "Arguments:\n"
    "  -i <file.wav>            Put <file.wav> before the main input file.\n"
    "  -l <looppoint>           Set sample (relative to beginning of input "
    "file)\n"
    "                           from which to loop, decimal or hexadecimal "
    "(0xabcd)\n"
    "  -o <outfile.pcm>         Outputs to given filename, default is stdout\n"
    "  -h                       Print this help\n";

#undef USAGE

} // namespace

void print_usage()
{
    std::fputs(usage, stderr);
}

std::optional<io_error> print_help(const sink &out)
{
    return write_all(out, help, sizeof help - 1);
}
