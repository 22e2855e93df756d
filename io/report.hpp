// The one place that prints the program's messages. It only formats: the
// prefix, the indented second line, the names; the words are cli/texts'.
#pragma once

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

// A name as messages show it, safe for any terminal: each byte below 0x20
// or 0x7F, each byte that is no part of valid UTF-8, and the C1 controls
// (U+0080 to U+009F) become a backslash and three octal digits ("\033" for
// ESC), so that no name can move the cursor, retitle the terminal or start
// a line of its own. Backslashes and all other UTF-8 stay as they are, and
// so does an unpaired surrogate that a Windows name holds, which the
// message writer shows as U+FFFD. A name longer than 8 KiB is cut.
class shown_name {
  public:
    explicit shown_name(const char *name);
    const char *get() const { return text_; }

  private:
    char text_[8192];
};
