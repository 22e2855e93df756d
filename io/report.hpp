// The one place that prints the program's own messages.
#pragma once

// Prints "zavrick: " and the formatted message, and a newline, on standard
// error. A newline inside the message starts a second line, indented by
// nine blanks to line up under the text after the prefix. The whole message
// goes out in one write, so that messages of runs that share a terminal do
// not interleave.
[[gnu::format(printf, 1, 2)]] void report(const char *format, ...);
