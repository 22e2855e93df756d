// zavrick: converts a 16-bit, 44.1 kHz, stereo PCM WAVE file into an MSU1
// audio track. The entry point on Windows, which hands the arguments over
// as UTF-16; the program takes them as UTF-8.
#include <cstddef>
#include <cwchar>

#include "cli/run.hpp"
#include "io/file.hpp"
#include "io/signals.hpp"
#include "io/utf16.hpp"

namespace {

// A command line holds at most 32767 UTF-16 units, so the arguments fit
// here whatever they are, and nothing is allocated.
constexpr std::size_t longest_command_line = 32768;
char argument_bytes[longest_command_line * (utf16::most_bytes_a_unit + 1)];
const char *arguments[longest_command_line + 1];

// Puts the arguments into `arguments` in UTF-8 and returns their count;
// an unpaired surrogate is kept as utf16.hpp says, so that such a name can
// be shown but opens no file.
int take_arguments(int argc, wchar_t **argv)
{
    char *next = argument_bytes;
    const char *const end = argument_bytes + sizeof argument_bytes;
    int i = 0;
    for (; i < argc && i < static_cast<int>(longest_command_line); ++i) {
        const std::size_t units = std::wcslen(argv[i]);
        if (static_cast<std::size_t>(end - next) <
            units * utf16::most_bytes_a_unit + 1)
            break;
        arguments[i] = next;
        next += utf16::to_utf8(argv[i], units, next);
        *next++ = '\0';
    }
    arguments[i] = nullptr;
    return i;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    hold_standard_streams();
    handle_signals();
    const int count = take_arguments(argc, argv);
    return run(count, arguments);
}
