// The command line, read once: the options in their order, the words after
// them, and how the reading ended. Nothing else reads argv.
#pragma once

#include <span>

#include "cli/bounded_list.hpp"
#include "cli/options.hpp"

struct command_line {
    enum ending_type {
        convert,          // one operand, the main input
        help,             // -h, or no operand at all
        unknown_option,   // `letter`
        missing_argument, // `letter`
        too_many_inputs,  // more than one operand
        no_room,          // no memory for the options of a huge command line
    };
    // Every -o, -i and -l before the reading ended, in their order.
    bounded_list<scanned_option> options;
    ending_type ending = convert;
    char letter = 0;
    // The words after the options; after an error, the words it left. The
    // first of them is the main input when the ending is `convert`.
    std::span<const char *const> operands{};
};

// Reads argv[1] to argv[argc - 1] as option_scanner does, and keeps what
// it found; the first error ends the reading. Pure: it opens nothing, and
// allocates only for a command line of more than a few options.
command_line parse_command_line(int argc, const char *const *argv);
