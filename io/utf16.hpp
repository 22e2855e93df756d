// UTF-8 and UTF-16, the program's encoding of names and Windows' own.
//
// Inside the program every name is UTF-8. A name that Windows hands over
// may hold an unpaired surrogate, which no UTF-8 can encode: it is kept as
// the three bytes its code point would take (ED A0 80 to ED BF BF), which
// no valid UTF-8 holds, so that the name can be shown, but never opened
// as the name of another file.
//
// Pure code over any 16-bit code unit type, so that it is tested on every
// system; the buffers are the caller's and nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace utf16 {

inline constexpr char32_t replacement = 0xFFFD;

// The most bytes one UTF-16 code unit can take in UTF-8.
inline constexpr std::size_t most_bytes_a_unit = 3;

namespace detail {

inline std::size_t put_utf8(char32_t code, char *out)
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

template <typename unit> std::size_t put_utf16(char32_t code, unit *out)
{
    if (code < 0x10000) {
        out[0] = static_cast<unit>(code);
        return 1;
    }
    code -= 0x10000;
    out[0] = static_cast<unit>(0xD800 | code >> 10);
    out[1] = static_cast<unit>(0xDC00 | (code & 0x3FF));
    return 2;
}

} // namespace detail

// Encodes `wide`, `count` units, as UTF-8 into `out`, which has room for
// most_bytes_a_unit bytes a unit; an unpaired surrogate is kept as its
// code point's three bytes. Returns the number of bytes written.
template <typename unit>
std::size_t to_utf8(const unit *wide, std::size_t count, char *out)
{
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char32_t code = static_cast<std::uint16_t>(wide[i]);
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count) {
            const char32_t low = static_cast<std::uint16_t>(wide[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        size += detail::put_utf8(code, out + size);
    }
    return size;
}

// What from_utf8 makes of a kept unpaired surrogate: a name that stands
// for no file, or (for a caller that hands such a name on to Windows, as
// the tests do) the surrogate again.
enum class kept_surrogates { refused, restored };

// Decodes `text` into `out`, which has room for one unit a byte. Returns
// the number of units, or nothing when `text` is not valid UTF-8.
template <typename unit>
std::optional<std::size_t>
from_utf8(std::string_view text, unit *out,
          kept_surrogates surrogates = kept_surrogates::refused)
{
    std::size_t count = 0;
    while (!text.empty()) {
        std::size_t size;
        const auto code = detail::take_code_point(text, size);
        if (!code || (detail::is_surrogate(*code) &&
                      surrogates == kept_surrogates::refused))
            return std::nullopt;
        count += detail::put_utf16(*code, out + count);
        text.remove_prefix(size);
    }
    return count;
}

// Decodes `text` for showing it, into `out`, which has room for one unit a
// byte: each byte that is no part of valid UTF-8, and each kept unpaired
// surrogate, becomes U+FFFD. Returns the number of units.
template <typename unit>
std::size_t from_utf8_for_display(std::string_view text, unit *out)
{
    std::size_t count = 0;
    while (!text.empty()) {
        std::size_t size;
        auto code = detail::take_code_point(text, size);
        if (!code || detail::is_surrogate(*code))
            code = replacement;
        count += detail::put_utf16(*code, out + count);
        text.remove_prefix(size);
    }
    return count;
}

} // namespace utf16
