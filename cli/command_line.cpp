/*
 * Runs one option_scanner over argv and stores each option it yields, until the scanner is done or
 * an error or -h stops the loop. Whatever the scanner has not passed by then becomes the operands,
 * and their number decides the ending only where nothing stopped the loop.
 */
#include "cli/command_line.hpp"

#include <cstddef>

command_line parse_command_line(int argc, const char *const *argv)
{
    // Each stored option uses up at least one word, as -o, -l and -i take the rest of theirs and
    // -h is not stored, so push_back(), which checks no bound, can't run past this room.
    command_line line{.options = bounded_list<scanned_option>(
                          static_cast<std::size_t>(argc > 1 ? argc - 1 : 0))};
    if (!line.options.has_room()) {
        line.ending = command_line::no_room;
        return line;
    }
    option_scanner scanner(argc, argv);
    while (const auto option = scanner.next()) {
        if (option->kind != scanned_option::option) {
            line.ending = option->kind == scanned_option::unknown
                              ? command_line::unknown_option
                              : command_line::missing_argument;
            line.letter = option->letter;
            break;
        }
        if (option->letter == 'h') {
            line.ending = command_line::help;
            break;
        }
        line.options.push_back(*option);
    }
    const int first = scanner.first_operand();
    line.operands =
        std::span(argv + first, static_cast<std::size_t>(argc - first));
    if (line.ending != command_line::convert)
        return line;
    if (line.operands.empty())
        line.ending = command_line::help;
    else if (line.operands.size() > 1)
        line.ending = command_line::too_many_inputs;
    return line;
}
