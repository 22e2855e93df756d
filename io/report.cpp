#include "io/report.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "io/file.hpp"
#include "io/utf8.hpp"

namespace {

constexpr std::size_t most = 8192;

// Hands `add` the pieces of `text` as a name is shown: what is safe as it
// is, and each other byte as a backslash and three octal digits.
template <typename adder> void show(std::string_view text, adder add)
{
    while (!text.empty()) {
        std::size_t size;
        const auto code = utf8::take_code_point(text, size);
        const bool kept_surrogate = code && utf8::is_surrogate(*code);
        const bool control =
            code && (*code < 0x20 || (*code >= 0x7F && *code <= 0x9F));
        if (code && !control &&
            (!kept_surrogate || names_may_hold_surrogates)) {
            add(text.substr(0, size));
        } else {
            for (std::size_t i = 0; i < size; ++i) {
                char octal[5];
                std::snprintf(octal, sizeof octal, "\\%03o",
                              static_cast<unsigned char>(text[i]));
                add(octal);
            }
        }
        text.remove_prefix(size);
    }
}

// Gathers one message, cut at `most` bytes, and writes it out whole.
class message_buffer {
  public:
    void add(std::string_view text)
    {
        // One byte stays free for the newline that ends the message.
        const std::size_t size = std::min(text.size(), most - 1 - length_);
        std::memcpy(text_ + length_, text.data(), size);
        length_ += size;
    }
    // Adds `text` as a name is shown.
    void add_shown(std::string_view text)
    {
        show(text, [this](std::string_view piece) { add(piece); });
    }
    void write_line()
    {
        text_[length_++] = '\n';
        write_message(text_, length_);
    }

  private:
    char text_[most];
    std::size_t length_ = 0;
};

} // namespace

void report(const char *prefix, const char *format, ...)
{
    message_buffer out;
    out.add(prefix);
    va_list args;
    va_start(args, format);
    for (const char *at = format; *at; ++at) {
        if (*at == '\n') {
            out.add("\n");
            for (const char *p = prefix; *p; ++p)
                out.add(" ");
            continue;
        }
        if (*at != '%' || at[1] == '\0') {
            out.add(std::string_view(at, 1));
            continue;
        }
        char number[16];
        switch (*++at) {
        case 's':
            out.add_shown(va_arg(args, const char *));
            break;
        case 'c': {
            const char letter = static_cast<char>(va_arg(args, int));
            out.add_shown(std::string_view(&letter, 1));
            break;
        }
        case 'd':
            std::snprintf(number, sizeof number, "%d", va_arg(args, int));
            out.add(number);
            break;
        case 'u':
            std::snprintf(number, sizeof number, "%u",
                          va_arg(args, unsigned int));
            out.add(number);
            break;
        case 'x':
            std::snprintf(number, sizeof number, "%x",
                          va_arg(args, unsigned int));
            out.add(number);
            break;
        default:
            out.add(std::string_view(at - 1, 2));
        }
    }
    va_end(args);
    out.write_line();
}

std::string shown(std::string_view text)
{
    std::string out;
    show(text, [&out](std::string_view piece) { out += piece; });
    return out;
}
