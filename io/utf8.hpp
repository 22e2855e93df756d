// UTF-8 read and written one code point at a time, for the names that the
// program shows and hands to Windows. Pure code; nothing is allocated.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace utf8 {

// Writes `code` as UTF-8 into `out`, which has room for four bytes, and
// returns the number of bytes written. A surrogate is written as the three
// bytes its code point would take.
inline std::size_t put(char32_t code, char *out)
{
    auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (code < 0x80) {
        out[0] = byte(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = byte(0xC0 | code >> 6);
        out[1] = byte(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = byte(0xE0 | code >> 12);
        out[1] = byte(0x80 | (code >> 6 & 0x3F));
        out[2] = byte(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = byte(0xF0 | code >> 18);
    out[1] = byte(0x80 | (code >> 12 & 0x3F));
    out[2] = byte(0x80 | (code >> 6 & 0x3F));
    out[3] = byte(0x80 | (code & 0x3F));
    return 4;
}

inline bool is_surrogate(char32_t code)
{
    return code >= 0xD800 && code <= 0xDFFF;
}

// One code point read from the front of `text`, or nothing when the bytes
// there are no UTF-8; `size` is how many bytes it took, at least one.
// Surrogates are read as code points, for the caller to judge.
inline std::optional<char32_t> take_code_point(std::string_view text,
                                               std::size_t &size)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    size = 1;
    if (lead < 0x80)
        return lead;
    std::size_t length;
    char32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (text.size() < length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        code = code << 6 | (next & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF)
        return std::nullopt; // an overlong form, or beyond Unicode
    size = length;
    return code;
}

} // namespace utf8
