// The program's fixed texts: the help text, and the messages that carry no
// prefix.
#pragma once

#include "io/file.hpp"

// The messages without the "zavrick: " prefix.
enum class notice { usage, too_many_input_files, reading_from_stdin };
inline constexpr notice every_notice[] = {
    notice::usage, notice::too_many_input_files, notice::reading_from_stdin};

// The text of a notice, without a newline.
const char *text_of(notice which);

// Prints a notice and a newline on standard error, through the one module
// that prints messages.
void print_notice(notice which);

// Writes the help text to `out`.
done print_help(const sink &out);
