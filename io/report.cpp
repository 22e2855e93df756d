#include "io/report.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "io/file.hpp"
#include "io/utf16.hpp"

namespace {

constexpr char prefix[] = "zavrick: ";
constexpr char indent[] = "         ";
static_assert(sizeof prefix == sizeof indent);

constexpr std::size_t most = 8192;

// Gathers one message and writes it out whole.
class message {
  public:
    void add(const char *text, std::size_t size)
    {
        // One byte stays free for the newline that ends the message.
        size = std::min(size, sizeof text_ - 1 - length_);
        std::memcpy(text_ + length_, text, size);
        length_ += size;
    }
    void add(const char *text) { add(text, std::strlen(text)); }
    void write_line()
    {
        text_[length_++] = '\n';
        write_message(text_, length_);
    }

  private:
    char text_[most + most / 2];
    std::size_t length_ = 0;
};

} // namespace

void report(const char *format, ...)
{
    char text[most];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0)
        return;

    message out;
    out.add(prefix);
    for (const char *line = text;;) {
        const char *end = std::strchr(line, '\n');
        if (!end) {
            out.add(line);
            break;
        }
        out.add(line, static_cast<std::size_t>(end - line + 1));
        out.add(indent);
        line = end + 1;
    }
    out.write_line();
}

void note(const char *text)
{
    message out;
    out.add(text);
    out.write_line();
}

shown_name::shown_name(const char *name)
{
    std::size_t length = 0;
    auto add = [&](const char *bytes, std::size_t size) {
        if (length + size < sizeof text_) {
            std::memcpy(text_ + length, bytes, size);
            length += size;
        }
    };
    for (std::string_view rest(name); !rest.empty();) {
        std::size_t size;
        const auto code = utf16::detail::take_code_point(rest, size);
        const bool kept_surrogate = code && utf16::detail::is_surrogate(*code);
        const bool control =
            code && (*code < 0x20 || (*code >= 0x7F && *code <= 0x9F));
        if (code && !control &&
            (!kept_surrogate || names_may_hold_surrogates)) {
            add(rest.data(), size);
        } else {
            for (std::size_t i = 0; i < size; ++i) {
                char octal[5];
                std::snprintf(octal, sizeof octal, "\\%03o",
                              static_cast<unsigned char>(rest[i]));
                add(octal, 4);
            }
        }
        rest.remove_prefix(size);
    }
    text_[length] = '\0';
}
