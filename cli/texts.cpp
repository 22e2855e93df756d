/*
 * Turns failures and notices, handed over as values, into lines on standard error. A complaint
 * enters at say(), which switches on its kind and passes the detail on: a header failure to
 * print_header_error(), a failed read or write to print_io_error(), which takes its second line
 * from reason_of(). A header that could not be read goes from the first of these to the second.
 * The help text alone goes to a sink, through write_all(), and the outcome is returned to the
 * caller.
 */
#include "cli/texts.hpp"

#include <cerrno>
#include <cstring>

#include "io/report.hpp"

#ifndef ZAVRICK_VERSION
#error "ZAVRICK_VERSION comes from the build: build with CMake"
#endif

namespace {

// A macro and not a constant, since the help text joins it to its neighbours as adjacent string
// literals.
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

constexpr char prefix[] = "zavrick: ";

// For system_error the text comes from strerror(), whose buffer a later call may overwrite, so the
// result is to be printed at once and not kept.
const char *reason_of(const io_error &error)
{
    switch (error.reason) {
    case io_error::got_shorter:
        return "File got shorter while it was read";
    case io_error::locked:
        return "Another run is writing it";
    case io_error::locked_for_reading:
        return "Another program is reading it";
    case io_error::in_use:
        return "Another program has it open";
    case io_error::changed_meanwhile:
        return "The file changed while it was written";
    case io_error::system_error:
        break;
    }
    return std::strerror(error.errno_value);
}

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
    // Reached only by a value that is no enumerator. With no default label above, a compiler can
    // warn when a new notice lacks a case.
    return "";
}

#undef USAGE

void print_notice(notice which)
{
    // The text is passed as an argument, so a percent sign in it would not be read as a
    // conversion.
    report("", "%s", text_of(which));
}

outcome print_help(const sink &out)
{
    // The array's size counts the terminating null, which must not reach the output.
    return write_all(out, help, sizeof help - 1);
}

void say(const complaint &why)
{
    switch (why.kind) {
    case complaint::unknown_option:
        report(prefix, "Unknown option -%c", why.letter);
        print_notice(notice::usage);
        return;
    case complaint::missing_argument:
        report(prefix, "Option -%c requires an argument", why.letter);
        print_notice(notice::usage);
        return;
    case complaint::too_many_inputs:
        print_notice(notice::too_many_input_files);
        print_notice(notice::usage);
        return;
    case complaint::cannot_open:
        report(prefix, "can't open %s", why.name);
        return;
    case complaint::input_is_output:
        report(prefix, "%s: input file is output file", why.name);
        return;
    case complaint::io:
        print_io_error(why.io_failure);
        return;
    case complaint::intro_not_taken:
        // The header's own reason comes first; the line after it tells which of the two inputs was
        // meant.
        print_header_error(why.header_failure);
        report(prefix, "Intro file did not validate.");
        return;
    case complaint::input_not_taken:
        print_header_error(why.header_failure);
        report(prefix, "Input WAV data did not validate.");
        return;
    case complaint::no_memory:
        report(prefix, "%s", std::strerror(ENOMEM));
        return;
    }
}

void print_io_error(const io_error &error)
{
    // Both formats take the name and then the reason, so one argument list serves either. A write
    // to out.pcm that fails with ENOSPC gives "can't write out.pcm", then the strerror() text.
    report(prefix,
           error.way == io_error::writing ? "can't write %s\n%s"
                                          : "can't read %s\n%s",
           error.name, reason_of(error));
}

void print_header_error(const header_error &error)
{
    switch (error.reason) {
    case header_error::not_riff:
        report(prefix,
               "Incorrect header: Invalid format or endianness\n"
               "Value was: 0x%x",
               error.riff_id);
        return;
    case header_error::not_pcm:
        report(prefix, "Not in PCM format! (format was: %d)", error.format);
        return;
    case header_error::not_cd_audio:
        report(prefix,
               "Not in 16bit 44.1kHz stereo!\n"
               "Got instead: %dbit, %dHz, %dch",
               error.bits, error.rate, error.channels);
        return;
    case header_error::no_data_here:
        report(prefix, "Sample data not where expected!");
        return;
    case header_error::cut_off:
        report(prefix, "Incomplete header: input ends before byte %u",
               wav_header_size);
        return;
    case header_error::unreadable:
        print_io_error(error.read_error);
        return;
    }
}
