// The one place that prints the program's messages.
#pragma once

#include "io/result.hpp"

// Prints "zavrick: " and the formatted message, and a newline, on standard
// error. A newline inside the message starts a second line, indented by
// nine blanks to line up under the text after the prefix. The whole message
// goes out in one write, so that messages of runs that share a terminal do
// not interleave. Nothing is allocated, so that a run that has no memory to
// spare can still say why it failed; a message longer than 8 KiB is cut.
[[gnu::format(printf, 1, 2)]] void report(const char *format, ...);

// Prints `text` and a newline on standard error, without the prefix: for
// the usage line and the notes that the program's texts list.
void note(const char *text);

// Prints the two lines of a failed read or write: "can't read NAME" or
// "can't write NAME", then the system's reason.
void report_io_error(const io_error &error);
