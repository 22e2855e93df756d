/*
 * Brings names to one decomposed form, so that two spellings of a name can be compared byte by
 * byte. Code points read from the UTF-8 are decomposed into a buffer. The buffer is put in order
 * and written out when a byte that is no UTF-8 turns up, and once more at the end.
 */
#include "io/unicode_forms.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "io/utf8.hpp"

namespace {

struct decomposition {
    char32_t code;
    std::array<char32_t, 4> parts;
};

// Must be sorted by `code`, for decompose() searches it by halves. Each entry needs its full
// decomposition, since parts are not looked up again; a part of 0 is unused.
constexpr decomposition table[] = {
#include "io/unicode_forms_table.inc"
};

// Hangul syllables, by the rule of the Unicode standard's chapter 3.12.
constexpr char32_t hangul_first = 0xAC00, hangul_count = 11172;
constexpr char32_t leading = 0x1100, vowel = 0x1161, trailing = 0x11A7;

bool is_combining(char32_t code)
{
    return (code >= 0x0300 && code <= 0x036F) ||
           (code >= 0x1AB0 && code <= 0x1AFF) ||
           (code >= 0x1DC0 && code <= 0x1DFF) ||
           (code >= 0x20D0 && code <= 0x20FF) || code == 0x3099 ||
           code == 0x309A || (code >= 0x1161 && code <= 0x11FF);
}

void decompose(char32_t code, std::vector<char32_t> &out)
{
    // U+D55C has index 10588: 10588 / 588 = 18 gives U+1112, the remainder 4 / 28 = 0 gives
    // U+1161, and 10588 % 28 = 4 gives U+11AB. A remainder of 0 means no trailing consonant, so
    // `trailing` is one below the first of them.
    if (code >= hangul_first && code < hangul_first + hangul_count) {
        const char32_t index = code - hangul_first;
        out.push_back(leading + index / (21 * 28));
        out.push_back(vowel + index % (21 * 28) / 28);
        if (index % 28 != 0)
            out.push_back(trailing + index % 28);
        return;
    }
    const auto found = std::lower_bound(
        std::begin(table), std::end(table), code,
        [](const decomposition &d, char32_t c) { return d.code < c; });
    if (found == std::end(table) || found->code != code) {
        out.push_back(code);
        return;
    }
    for (const char32_t part : found->parts) {
        if (part != 0)
            out.push_back(part);
    }
}

} // namespace

std::string decomposed(std::string_view utf8)
{
    std::vector<char32_t> codes;
    std::string out;
    auto flush = [&] {
        // Each run of marks in one order; Hangul's vowels and trailing
        // consonants count as marks, and their order is the syllable's.
        for (auto at = codes.begin(); at != codes.end();) {
            auto end = std::find_if_not(at, codes.end(), is_combining);
            std::sort(at, end);
            // `end` is a code point that is no mark: it stays where it is, and the next run starts
            // after it.
            at = end == codes.end() ? end : end + 1;
        }
        char bytes[4];
        for (const char32_t code : codes)
            out.append(bytes, utf8::put(code, bytes));
        codes.clear();
    };
    while (!utf8.empty()) {
        std::size_t size = 1;
        const auto code = utf8::take_code_point(utf8, size);
        if (code) {
            decompose(*code, codes);
        } else {
            // What came before the stray byte goes out first, so that order is kept and no mark is
            // sorted across it.
            flush();
            out.append(utf8.substr(0, size));
        }
        utf8.remove_prefix(size);
    }
    flush();
    return out;
}

bool same_name_in_another_form(std::string_view a, std::string_view b)
{
    return a != b && decomposed(a) == decomposed(b);
}
