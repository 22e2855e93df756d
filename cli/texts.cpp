#include "cli/texts.hpp"

#include "io/report.hpp"

namespace {

#define USAGE                                                                  \
    "Usage: zavrick [-o outfile] [-l looppoint] [-i introfile] FILE.wav"

constexpr char help[] =
    "zavrick " ZAVRICK_VERSION "\n"
    "\n" USAGE "\n"
    "Converts wave-files to a MSU1-compatible format.\n"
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

} // namespace

const char *text_of(notice which)
{
    switch (which) {
    case notice::usage:
        return USAGE;
    case notice::too_many_input_files:
        return "Too many input files.";
    case notice::reading_from_stdin:
        return "Reading from stdin.";
    }
    return "";
}

#undef USAGE

void print_notice(notice which)
{
    note(text_of(which));
}

done print_help(const sink &out)
{
    return write_all(out, help, sizeof help - 1);
}
