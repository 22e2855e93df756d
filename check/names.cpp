/*
 * Judges a file name against a pack's base name: a track, a leftover part file, a misnamed file
 * with the name it should have, or none of these. Names are compared loosely to catch near misses,
 * then strictly, with case folded only where the caller says that it doesn't matter. Whether it
 * does is found by asking the disk for the same name in swapped case. Only ASCII letters are
 * folded.
 */
#include "check/names.hpp"

#include <algorithm>

#include "io/file.hpp"
#include "io/paths.hpp"

namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool same_but_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return lower(x) == lower(y); });
}

bool case_matters_beside(const std::string &path,
                         const std::vector<std::string> &names)
{
    const std::string_view folder = folder_of(path);
    std::string other(path);
    bool changed = false;
    for (std::size_t i = folder.size(); i < other.size(); ++i) {
        const char c = other[i];
        if (c >= 'a' && c <= 'z')
            other[i] = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            other[i] = lower(c);
        changed = changed || other[i] != c;
    }
    // With no letters to swap, or no file at `path`, the disk can't be asked, so the answer falls
    // back on the platform.
    if (!changed || !look_up(path.c_str()))
        return !backslash_separates_folders;
    if (!look_up(other.c_str()))
        return true;
    const std::string_view other_name =
        std::string_view(other).substr(folder.size());
    // Both spellings were found. If the folder lists the swapped one as well, they are two files
    // and case matters; if not, one file answers to both.
    return std::find(names.begin(), names.end(), other_name) != names.end();
}

bool is_part_file_of(std::string_view base, std::string_view name)
{
    // "." BASE "-" N ".pcm.part" K
    if (!name.starts_with('.') || !name.substr(1).starts_with(base))
        return false;
    std::string_view rest = name.substr(1 + base.size());
    const auto part = rest.rfind(".pcm.part");
    if (!rest.starts_with('-') || part == std::string_view::npos)
        return false;
    // For the base GAME, ".GAME-12.pcm.part3" leaves "-12.pcm.part3", where `part` is 3, the
    // number "12" and the count "3". The 9 is the length of ".pcm.part".
    const std::string_view number = rest.substr(1, part - 1);
    const std::string_view count = rest.substr(part + 9);
    const auto digits = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
    };
    return digits(number) && digits(count);
}

pack_name judge_name(std::string_view base, std::string_view name,
                     bool case_matters)
{
    if (is_part_file_of(base, name))
        return {pack_name::leftover};
    const auto exact_or_folded = [&](std::string_view a, std::string_view b) {
        return a == b || (!case_matters && same_but_case(a, b));
    };
    const std::string msu = std::string(base) + ".msu";
    if (name != msu && same_but_case(name, msu))
        return exact_or_folded(name, msu)
                   ? pack_name{}
                   : pack_name{pack_name::misnamed, 0, msu};
    if (name.size() < 4 || !same_but_case(name.substr(name.size() - 4), ".pcm"))
        return {};
    const std::string_view extension = name.substr(name.size() - 4);
    std::string_view stem = name.substr(0, name.size() - 4);
    std::size_t digits = 0;
    while (digits < stem.size() && is_digit(stem[stem.size() - 1 - digits]))
        ++digits;
    const std::string_view number_text = stem.substr(stem.size() - digits);
    stem.remove_suffix(digits);
    // Capped at each digit, so that a long row of them can't overflow: 123456789 ends as 99999,
    // which is still over 65535 and thus out of range.
    unsigned long number = 0;
    for (const char c : number_text)
        number =
            std::min(number * 10 + static_cast<unsigned>(c - '0'), 99999ul);
    // No player takes a .pcm file without a number for a track.
    if (digits == 0)
        return {};
    const bool numbered_right = number <= 65535;
    const std::string numbered =
        std::string(base) + "-" +
        (numbered_right ? std::to_string(number) : "N") + ".pcm";
    if (!numbered_right)
        return {pack_name::misnamed, 0, numbered};
    // Leading zeros make the text longer than the number: "007" has three characters and 7 has
    // one, so such a file is misnamed.
    const bool canonical = number_text.size() == std::to_string(number).size();
    const char separator = stem.empty() ? '\0' : stem.back();
    if (separator == '-' || separator == '_' || separator == ' ' ||
        separator == '.')
        stem.remove_suffix(1);
    if (canonical && separator == '-' && exact_or_folded(stem, base) &&
        exact_or_folded(extension, ".pcm"))
        return {pack_name::track, static_cast<unsigned>(number), {}};
    // A numbered .pcm file lands here even if its stem has nothing to do with `base`. The stem
    // goes back without its separator, so that the caller can tell another game's track from a
    // slip in this pack's.
    return {pack_name::misnamed, static_cast<unsigned>(number), numbered,
            std::string(stem)};
}
