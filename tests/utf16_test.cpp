// The conversions between the program's UTF-8 names and Windows' UTF-16.
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "io/utf16.hpp"

namespace {

// Makes room for the longest possible result, then shrinks to the number of bytes written.
std::string to_utf8(const std::u16string &wide)
{
    std::string text(wide.size() * utf16::most_bytes_a_unit, '\0');
    text.resize(utf16::to_utf8(wide.data(), wide.size(), text.data()));
    return text;
}

// One unit per byte is always enough room: sequences of one to three bytes give one unit, and four
// bytes give two. Text that is refused gives no string at all.
std::optional<std::u16string> from_utf8(const std::string &text)
{
    std::u16string wide(text.size(), u'\0');
    const auto units = utf16::from_utf8(text, wide.data());
    if (!units)
        return std::nullopt;
    wide.resize(*units);
    return wide;
}

// Has no failure to pass on, since bad bytes become U+FFFD.
std::u16string for_display(const std::string &text)
{
    std::u16string wide(text.size(), u'\0');
    wide.resize(utf16::from_utf8_for_display(text, wide.data()));
    return wide;
}

TEST(Utf16, NamesGoBothWaysUnchanged)
{
    const std::u16string names[] = {
        u"",
        u"tone.wav",
        u"\uFF26\uFF26\uFF16.pcm",         // full-width, three bytes each
        u"Pok\u00E9mon Caf\u00E9",         // two bytes each
        u"\U0001F3AE boss",                // a surrogate pair, four bytes
        u"\u301C\uFFFD\u007F\u0080\u07FF", // the edges of each length
        u"\U0010FFFF",
    };
    for (const std::u16string &name : names) {
        const std::string utf8 = to_utf8(name);
        SCOPED_TRACE(utf8);
        EXPECT_EQ(from_utf8(utf8), name);
        EXPECT_EQ(for_display(utf8), name);
    }
    // Pins the bytes themselves, as two conversions with matching mistakes would still pass the
    // round trip.
    EXPECT_EQ(to_utf8(u"\U0001F3AE"), "\xF0\x9F\x8E\xAE");
}

TEST(Utf16, AnUnpairedSurrogateIsKeptButNamesNoFile)
{
    // A lone surrogate becomes three bytes, which the strict conversion refuses, the display shows
    // as U+FFFD and `restored` turns back. In the last case the first 0xDBFF is alone, because
    // another high surrogate follows it; the second one pairs with 0xDFFF.
    const struct {
        std::u16string wide;
        std::string utf8;
        std::u16string shown;
    } cases[] = {
        {u"a\xD800", "a\xED\xA0\x80", u"a\uFFFD"},
        {u"\xDC00z", "\xED\xB0\x80z", u"\uFFFDz"},
        {u"\xDBFF\xDBFF\xDFFF", "\xED\xAF\xBF\xF4\x8F\xBF\xBF",
         u"\uFFFD\U0010FFFF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(to_utf8(c.wide), c.utf8);
        EXPECT_EQ(from_utf8(c.utf8), std::nullopt);
        EXPECT_EQ(for_display(c.utf8), c.shown);
        std::u16string restored(c.utf8.size(), u'\0');
        restored.resize(utf16::from_utf8(c.utf8, restored.data(),
                                         utf16::kept_surrogates::restored)
                            .value());
        EXPECT_EQ(restored, c.wide);
    }
}

TEST(Utf16, BytesThatAreNoUtf8AreShownAsReplacementCharacters)
{
    // Each bad byte gets its own U+FFFD, not each sequence: the four bytes past U+10FFFF show as
    // four.
    const struct {
        std::string bytes;
        std::u16string shown;
    } cases[] = {
        {"\xFF", u"\uFFFD"},
        {"a\x80z", u"a\uFFFDz"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // an overlong "/"
        {"\xE3\x81", u"\uFFFD\uFFFD"},                     // cut off
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(from_utf8(c.bytes), std::nullopt);
        EXPECT_EQ(for_display(c.bytes), c.shown);
    }
}

} // namespace
