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

#include "io/utf8.hpp"

namespace utf16 {

inline constexpr char32_t replacement = 0xFFFD;

// The most bytes one UTF-16 code unit can take in UTF-8.
inline constexpr std::size_t most_bytes_a_unit = 3;

namespace detail {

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
        size += utf8::put(code, out + size);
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
        const auto code = utf8::take_code_point(text, size);
        if (!code || (utf8::is_surrogate(*code) &&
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
        auto code = utf8::take_code_point(text, size);
        if (!code || utf8::is_surrogate(*code))
            code = replacement;
        count += detail::put_utf16(*code, out + count);
        text.remove_prefix(size);
    }
    return count;
}

} // namespace utf16
