#include "cli/options.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

bool takes_argument(char letter)
{
    return letter == 'o' || letter == 'l' || letter == 'i';
}

} // namespace

option_scan scan_options(int argc, const char *const *argv)
{
    option_scan scan{{}, 1};
    auto &options = scan.options;
    int &index = scan.first_operand;
    while (index < argc) {
        const char *word = argv[index];
        if (word[0] != '-' || word[1] == '\0')
            break;
        ++index;
        if (std::strcmp(word, "--") == 0)
            break;
        for (const char *letter = word + 1; *letter != '\0'; ++letter) {
            if (*letter == 'h') {
                options.push_back({scanned_option::option, 'h', nullptr});
            } else if (!takes_argument(*letter)) {
                options.push_back({scanned_option::unknown, *letter, nullptr});
                return scan;
            } else if (letter[1] != '\0') {
                options.push_back(
                    {scanned_option::option, *letter, letter + 1});
                break;
            } else if (index < argc) {
                options.push_back(
                    {scanned_option::option, *letter, argv[index++]});
                break;
            } else {
                options.push_back(
                    {scanned_option::missing_argument, *letter, nullptr});
                return scan;
            }
        }
    }
    return scan;
}

std::int32_t parse_loop_point(const char *text)
{
    constexpr long long low = std::numeric_limits<std::int32_t>::min();
    constexpr long long high = std::numeric_limits<std::int32_t>::max();
    const long long value = std::strtoll(text, nullptr, 0);
    return static_cast<std::int32_t>(value < low    ? low
                                     : value > high ? high
                                                    : value);
}
