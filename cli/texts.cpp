#include "cli/texts.hpp"

#include <cstring>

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

outcome print_help(const sink &out)
{
    return write_all(out, help, sizeof help - 1);
}

void print_io_error(const io_error &error)
{
    report(error.way == io_error::writing ? "can't write %s\n%s"
                                          : "can't read %s\n%s",
           shown_name(error.name).get(),
           error.errno_value == io_error::got_shorter
               ? "File got shorter while it was read"
               : std::strerror(error.errno_value));
}

void print_header_error(const header_error &error)
{
    switch (error.reason) {
    case header_error::not_riff:
        report("Incorrect header: Invalid format or endianness\n"
               "Value was: 0x%x",
               error.riff_id);
        return;
    case header_error::not_pcm:
        report("Not in PCM format! (format was: %d)", error.format);
        return;
    case header_error::not_cd_audio:
        report("Not in 16bit 44.1kHz stereo!\n"
               "Got instead: %dbit, %dHz, %dch",
               error.bits, error.rate, error.channels);
        return;
    case header_error::no_data_here:
        report("Sample data not where expected!");
        return;
    case header_error::cut_off:
        report("Incomplete header: input ends before byte %u", wav_header_size);
        return;
    case header_error::unreadable:
        print_io_error(error.read_error);
        return;
    }
}
