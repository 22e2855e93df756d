/*
 * Splits the command line into options, one for each call of next(), and converts the text of a
 * loop point. Between calls, index_ holds the next word and letter_ the rest of a group being
 * read, so `-ho x` yields -h, then -o with "x". Once over_ is set, each call returns nothing.
 */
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

option_scanner::option_scanner(int argc, const char *const *argv)
    : argc_(argc), argv_(argv)
{
}

std::optional<scanned_option> option_scanner::next()
{
    if (over_)
        return std::nullopt;
    if (!letter_) {
        const char *word = index_ < argc_ ? argv_[index_] : nullptr;
        // index_ stays on this word, which makes it the first operand; "--" below is stepped over
        // instead.
        if (!word || word[0] != '-' || word[1] == '\0') {
            over_ = true;
            return std::nullopt;
        }
        ++index_;
        if (std::strcmp(word, "--") == 0) {
            over_ = true;
            return std::nullopt;
        }
        letter_ = word + 1;
    }

    const char letter = *letter_++;
    const bool group_goes_on = *letter_ != '\0';
    if (!group_goes_on)
        letter_ = nullptr;
    if (letter == 'h')
        return scanned_option{scanned_option::option, 'h', nullptr};
    if (!takes_argument(letter)) {
        over_ = true;
        return scanned_option{scanned_option::unknown, letter, nullptr};
    }
    // `-ox` takes "x" from its own word, `-o x` the next word. Either way the word is used up, so
    // letter_ is cleared.
    const char *argument = nullptr;
    if (group_goes_on)
        argument = letter_;
    else if (index_ < argc_)
        argument = argv_[index_++];
    letter_ = nullptr;
    if (!argument) {
        over_ = true;
        return scanned_option{scanned_option::missing_argument, letter,
                              nullptr};
    }
    return scanned_option{scanned_option::option, letter, argument};
}

std::int32_t parse_loop_point(const char *text)
{
    // long long holds at least 64 bits, so values past 32 bits arrive whole and can be clamped:
    // 3000000000 gives 2147483647. Beyond its own range strtoll returns its limit, which is
    // clamped likewise.
    constexpr long long low = std::numeric_limits<std::int32_t>::min();
    constexpr long long high = std::numeric_limits<std::int32_t>::max();
    const long long value = std::strtoll(text, nullptr, 0);
    return static_cast<std::int32_t>(value < low    ? low
                                     : value > high ? high
                                                    : value);
}
