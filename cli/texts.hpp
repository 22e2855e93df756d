// Every word the program says: the help text, the messages, and the
// notices that carry no prefix. The lower layers hand up values (a failed
// call's errno, the kind of header failure and its numbers); here they are
// put into words, and printed through io/report.
#pragma once

#include "io/file.hpp"
#include "wav/wav_header.hpp"

// The messages without the "zavrick: " prefix.
enum class notice { usage, too_many_input_files, reading_from_stdin };
inline constexpr notice every_notice[] = {
    notice::usage, notice::too_many_input_files, notice::reading_from_stdin};

// The text of a notice, without a newline.
const char *text_of(notice which);

// Prints a notice and a newline on standard error.
void print_notice(notice which);

// Writes the help text to `out`.
outcome print_help(const sink &out);

// The messages that name a letter or a file, as report() formats them.
namespace message {
inline constexpr char unknown_option[] = "Unknown option -%s";
inline constexpr char missing_argument[] = "Option -%s requires an argument";
inline constexpr char cannot_open[] = "can't open %s";
inline constexpr char input_is_output[] = "%s: input file is output file";
inline constexpr char intro_not_taken[] = "Intro file did not validate.";
inline constexpr char input_not_taken[] = "Input WAV data did not validate.";
} // namespace message

// Prints the two lines of a failed read or write: "can't read NAME" or
// "can't write NAME", then the reason.
void print_io_error(const io_error &error);

// Prints why a header is not taken: one or two lines.
void print_header_error(const header_error &error);
