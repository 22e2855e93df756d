// The command line's options, scanned the way a strictly ordered POSIX
// getopt with the option string "ho:l:i:" scans them, on every platform.
#pragma once

#include <cstdint>
#include <vector>

// One scanned option, or the error that ended the scanning.
struct scanned_option {
    enum kind_type { option, unknown, missing_argument };
    kind_type kind;
    char letter;          // the option letter, or the offending letter
    const char *argument; // the argument of -o, -l and -i, otherwise null
};

struct option_scan {
    std::vector<scanned_option> options; // in order; an error comes last
    int first_operand; // the index in argv of the first positional argument
};

// Scans argv[1] to argv[argc - 1] left to right, never reordering them.
// Scanning ends at the first word that does not begin with "-", at "-"
// alone, after "--", and after an error. Letters may be grouped behind one
// dash; a letter that takes an argument takes the rest of its word, or else
// the whole next word, whatever it begins with.
option_scan scan_options(int argc, const char *const *argv);

// Converts a loop point as strtol does with base 0 (decimal, 0x hexadecimal
// or 0 octal, leading blanks and a sign allowed, the first non-digit and
// everything after it ignored, no digits giving 0), clamped to the signed
// 32-bit range. Never fails.
std::int32_t parse_loop_point(const char *text);
