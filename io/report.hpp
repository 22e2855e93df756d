// The one formatter behind every message the programs print. It only
// formats: the words, the prefix among them, are the callers' (cli/texts
// for zavrick; pack/texts, pack/help and check/texts for zavrick-pack).
#pragma once

#include <string>
#include <string_view>

// Prints `prefix`, then the message that `format` makes of the values that
// follow, and a newline, on standard error. The format takes %s and %c, a
// name and a letter, each shown safely as below; %d, %u and %x, numbers;
// and nothing else. A newline in the format starts a second line, indented
// by a blank for each byte of `prefix`, so that it lines up under the text
// after it. The whole message goes out in one write, so that messages of
// runs that share a terminal do not interleave. Nothing is allocated, so
// that a run that has no memory to spare can still say why it failed; a
// message longer than 8 KiB is cut.
//
// A name or a letter is shown safe for any terminal: each byte below 0x20
// or 0x7F, each byte that is no part of valid UTF-8, the C1 controls
// (U+0080 to U+009F) and the controls of bidirectional text (U+061C,
// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) become a backslash
// and three octal digits for each of their bytes ("\033" for ESC), so that
// no name can move the cursor, retitle the terminal, start a line of its
// own or show as another. Backslashes and all other UTF-8 stay as they
// are, and so does an unpaired surrogate that a Windows name holds, which
// the message writer shows as U+FFFD. A name that takes more than 2 KiB so
// shown keeps its first and last KiB, with "[...]" between them, so that
// what the message says after it always shows.
//
// Once messages_off() is called, nothing is printed at all.
[[gnu::format(printf, 2, 3)]] void report(const char *prefix,
                                          const char *format, ...);

// Keeps every later message back: standard error is a file that the run
// reads, which a message would change.
void messages_off();

// `text` as report() shows a name, for output that goes elsewhere than a
// message (a table on standard output).
std::string shown(std::string_view text);
