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

// The most of a message that one name may take, as shown; a longer one is
// shortened in its middle, so that the reason after it is never cut off.
constexpr std::size_t most_of_a_name = 2048;
constexpr char shortened_mark[] = "[...]";

// Whether `code` would move the cursor, or turn the text around it so that
// a name shows as another: C0 and C1 controls, and the marks and
// embeddings of bidirectional text.
bool disguises(char32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C ||
           code == 0x200E || code == 0x200F ||
           (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

// Hands `add` the pieces of `text` as a name is shown, one code point (or
// byte that is none) at a time: what is safe as it is, and each other byte
// as a backslash and three octal digits.
template <typename adder> void show_each(std::string_view text, adder add)
{
    while (!text.empty()) {
        std::size_t size;
        const auto code = utf8::take_code_point(text, size);
        const bool kept_surrogate = code && utf8::is_surrogate(*code);
        if (code && !disguises(*code) &&
            (!kept_surrogate || names_may_hold_surrogates)) {
            add(text.substr(0, size));
        } else {
            char octal[4 * 4 + 1];
            for (std::size_t i = 0; i < size; ++i)
                std::snprintf(octal + 4 * i, 5, "\\%03o",
                              static_cast<unsigned char>(text[i]));
            add(std::string_view(octal, 4 * size));
        }
        text.remove_prefix(size);
    }
}

// As show_each(), but a name that takes more than most_of_a_name bytes
// shown keeps only its first and last pieces, with a mark between them.
template <typename adder> void show(std::string_view text, adder add)
{
    std::size_t whole = 0;
    show_each(text, [&](std::string_view piece) { whole += piece.size(); });
    if (whole <= most_of_a_name) {
        show_each(text, add);
        return;
    }
    const std::size_t half = (most_of_a_name - sizeof shortened_mark + 1) / 2;
    std::size_t at = 0;
    bool marked = false;
    show_each(text, [&](std::string_view piece) {
        const bool head = at + piece.size() <= half;
        const bool tail = at >= whole - half;
        at += piece.size();
        if (head || tail) {
            if (tail && !marked) {
                add(shortened_mark);
                marked = true;
            }
            add(piece);
        }
    });
}

bool silenced = false;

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

void messages_off()
{
    silenced = true;
}

void report(const char *prefix, const char *format, ...)
{
    if (silenced)
        return;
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
