/*
 * Converts the arguments one after another into a static buffer and points a static table at them,
 * so the result outlives the call.
 */
#include "io/arguments.hpp"

#include <cstddef>
#include <cwchar>

#include "io/utf16.hpp"

namespace {

constexpr std::size_t longest_command_line = 32768;
char argument_bytes[longest_command_line * (utf16::most_bytes_a_unit + 1)];
const char *arguments[longest_command_line + 1];

} // namespace

const char *const *arguments_in_utf8(int argc, wchar_t **argv, int &count)
{
    char *next = argument_bytes;
    const char *const end = argument_bytes + sizeof argument_bytes;
    int i = 0;
    for (; i < argc && i < static_cast<int>(longest_command_line); ++i) {
        const std::size_t units = std::wcslen(argv[i]);
        // Tests for the worst case first, since to_utf8() is given no limit; the arguments from
        // here on are then left out of the count.
        if (static_cast<std::size_t>(end - next) <
            units * utf16::most_bytes_a_unit + 1)
            break;
        arguments[i] = next;
        next += utf16::to_utf8(argv[i], units, next);
        *next++ = '\0';
    }
    arguments[i] = nullptr;
    count = i;
    return arguments;
}
