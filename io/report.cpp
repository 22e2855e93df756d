#include "io/report.hpp"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

constexpr char prefix[] = "zavrick: ";
constexpr char indent[] = "         ";
static_assert(sizeof prefix == sizeof indent);

std::string format_message(const char *format, va_list args)
{
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.pop_back();
    return text;
}

} // namespace

void report(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = format_message(format, args);
    va_end(args);

    std::string message = prefix;
    for (const char c : text) {
        message += c;
        if (c == '\n')
            message += indent;
    }
    message += '\n';
    std::fwrite(message.data(), 1, message.size(), stderr);
}
