// Every word the program says: the help text, the messages and their
// prefix, the notices that carry no prefix, and the names of the standard
// streams. The lower layers hand up values (a failed call's errno, the kind
// of header failure and its numbers); here they are put into words, and
// printed through io/report, which shows every name and letter safely.
#pragma once

#include "io/file.hpp"
#include "wav/wav_header.hpp"

// The names that messages give the standard streams.
inline constexpr char standard_input_name[] = "stdin";
inline constexpr char standard_output_name[] = "stdout";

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

// What a failed run says.
struct complaint {
    enum kind_type {
        unknown_option,   // `letter`, then the usage line
        missing_argument, // `letter`, then the usage line
        too_many_inputs,  // the notice, then the usage line
        cannot_open,      // `name`
        input_is_output,  // `name`, the input
        io,               // `io_failure`
        intro_not_taken,  // `header_failure`, then that the intro is not
        input_not_taken,  // `header_failure`, then that the input is not
        no_memory,        // no room for a huge command line's options
    };
    kind_type kind;
    char letter = 0;
    const char *name = nullptr;
    io_error io_failure{};
    header_error header_failure{};
};

// Prints `why` on standard error.
void say(const complaint &why);

// Prints the two lines of a failed read or write: "can't read NAME" or
// "can't write NAME", then the reason.
void print_io_error(const io_error &error);

// Prints why a header is not taken: one or two lines.
void print_header_error(const header_error &error);
