#include "pack/loop_point.hpp"

#include <limits>
#include <optional>

namespace {

constexpr std::uint64_t track_rate = 44100;
constexpr std::uint64_t most_frames = std::numeric_limits<std::uint32_t>::max();

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The leading digits of `text`, taken off it, as a number; nothing when
// there are none, or more than `most` after the leading zeros. Ten digits
// hold more frames than a track has, and any product of them below stays
// far inside 64 bits.
std::optional<std::uint64_t> take_digits(std::string_view &text,
                                         std::size_t most = 10)
{
    std::size_t count = 0, significant = 0;
    std::uint64_t value = 0;
    while (count < text.size() && is_digit(text[count])) {
        if (value > 0 || text[count] != '0')
            ++significant;
        if (significant > most)
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(text[count] - '0');
        ++count;
    }
    if (count == 0)
        return std::nullopt;
    text.remove_prefix(count);
    return value;
}

// Two digits below 60 after a colon, taken off `text`.
std::optional<std::uint64_t> take_sexagesimal(std::string_view &text)
{
    if (text.size() < 3 || text[0] != ':' || !is_digit(text[1]) ||
        !is_digit(text[2]))
        return std::nullopt;
    const auto value =
        static_cast<std::uint64_t>((text[1] - '0') * 10 + (text[2] - '0'));
    if (value >= 60)
        return std::nullopt;
    text.remove_prefix(3);
    return value;
}

// The frames of `whole` seconds and the decimal fraction after them, which
// is the rest of `text`: nothing, or a point and one to nine digits.
std::optional<std::uint64_t> frames_of_time(std::uint64_t whole,
                                            std::string_view fraction)
{
    std::uint64_t frames = whole * track_rate;
    if (fraction.empty())
        return frames;
    if (fraction[0] != '.')
        return std::nullopt;
    fraction.remove_prefix(1);
    const std::size_t places = fraction.size();
    if (places > 9)
        return std::nullopt;
    const auto digits = take_digits(fraction, 9);
    if (!digits || !fraction.empty())
        return std::nullopt;
    std::uint64_t scale = 1;
    for (std::size_t i = 0; i < places; ++i)
        scale *= 10;
    return frames + (*digits * track_rate + scale / 2) / scale;
}

std::optional<std::uint64_t> frames_of(std::string_view text,
                                       loop_problem &problem)
{
    auto first = take_digits(text);
    if (!first)
        return std::nullopt;
    if (text.empty())
        return first;
    if (text[0] == '@') {
        text.remove_prefix(1);
        const auto rate = take_digits(text);
        if (!rate || !text.empty())
            return std::nullopt;
        if (*rate == 0) {
            problem = loop_problem::no_rate;
            return std::nullopt;
        }
        return (*first * track_rate + *rate / 2) / *rate;
    }
    if (text.back() == 's')
        return frames_of_time(*first, text.substr(0, text.size() - 1));
    if (text[0] != ':')
        return std::nullopt;
    // Minutes and seconds, or hours, minutes and seconds.
    const auto second = take_sexagesimal(text);
    if (!second)
        return std::nullopt;
    std::uint64_t seconds = *first * 60 + *second;
    if (!text.empty() && text[0] == ':') {
        const auto third = take_sexagesimal(text);
        if (!third)
            return std::nullopt;
        seconds = seconds * 60 + *third;
    }
    return frames_of_time(seconds, text);
}

// What a text that is no loop point was most likely meant to be.
loop_problem typo_in(std::string_view text)
{
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        return loop_problem::has_sign;
    bool digits = false, separator = false, point = false;
    for (const char c : text) {
        if (is_digit(c))
            digits = true;
        else if (c == ',' || c == '_' || c == '\'')
            separator = true;
        else if (c == '.')
            point = true;
        else
            return loop_problem::not_a_loop_point;
    }
    if (!digits)
        return loop_problem::not_a_loop_point;
    if (separator)
        return loop_problem::has_separator;
    // Digits alone are refused only for their number.
    return point ? loop_problem::needs_unit : loop_problem::too_large;
}

} // namespace

result<std::uint32_t, loop_problem> read_loop_point(std::string_view text)
{
    auto problem = loop_problem::not_a_loop_point;
    const auto frames = frames_of(text, problem);
    if (!frames) {
        if (problem == loop_problem::not_a_loop_point)
            problem = typo_in(text);
        return problem;
    }
    if (*frames > most_frames)
        return loop_problem::too_large;
    return static_cast<std::uint32_t>(*frames);
}

std::optional<double> read_decimal(std::string_view text)
{
    double sign = 1;
    if (text.starts_with('-') || text.starts_with('+')) {
        sign = text[0] == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 8)
        return std::nullopt;
    double value = 0, scale = 0;
    bool digits = false;
    for (const char c : text) {
        if (c == '.' && scale == 0) {
            scale = 1;
        } else if (c < '0' || c > '9') {
            return std::nullopt;
        } else if (scale == 0) {
            value = value * 10 + (c - '0');
            digits = true;
        } else {
            scale /= 10;
            value += scale * (c - '0');
            digits = true;
        }
    }
    if (!digits)
        return std::nullopt;
    return sign * value;
}
