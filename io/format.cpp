/*
 * Pads table cells and turns frame counts into times with integer arithmetic.
 */
#include "io/format.hpp"

#include <cstdio>

std::string pad(std::string text, std::size_t width)
{
    // Comparing first keeps the unsigned subtraction from wrapping.
    text.append(text.size() < width ? width - text.size() : 1, ' ');
    return text;
}

std::string time_of(std::uint64_t frames)
{
    // Rounds to the nearest millisecond before the split, so 44099 frames carry to 0:01.000.
    const std::uint64_t ms = (frames * 1000 + 22050) / 44100;
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%02llu.%03llu",
                  static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}
