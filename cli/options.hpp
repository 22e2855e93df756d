// The command line's options, scanned the way a strictly ordered POSIX
// getopt with the option string "ho:l:i:" scans them, on every platform.
#pragma once

#include <cstdint>
#include <optional>

// One scanned option, or the error that ended the scanning.
struct scanned_option {
    enum kind_type { option, unknown, missing_argument };
    kind_type kind;
    char letter;          // the option letter, or the offending letter
    const char *argument; // the argument of -o, -l and -i, otherwise null
};

// Scans argv[1] to argv[argc - 1] left to right, one option at a time,
// never reordering or changing them, and allocating nothing. Scanning ends
// at the first word that does not begin with "-", at "-" alone, after
// "--", and after an error. Letters may be grouped behind one dash; a letter
// that takes an argument takes the rest of its word, or else the whole next
// word, whatever it begins with.
class option_scanner {
  public:
    option_scanner(int argc, const char *const *argv);

    // The next option, or the error that ends the scanning; nothing once
    // the options are over.
    std::optional<scanned_option> next();

    // The index in argv of the first word after the options; meaningful
    // once next() has returned nothing.
    int first_operand() const { return index_; }

  private:
    int argc_;
    const char *const *argv_;
    int index_ = 1;                // the next word
    const char *letter_ = nullptr; // the next letter of a group, if any
    bool over_ = false;
};

// Converts a loop point as strtol does with base 0 (decimal, 0x hexadecimal
// or 0 octal, leading blanks and a sign allowed, the first non-digit and
// everything after it ignored, no digits giving 0), clamped to the signed
// 32-bit range. Never fails.
std::int32_t parse_loop_point(const char *text);
