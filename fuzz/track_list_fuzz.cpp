// The track list on arbitrary bytes, as a pack maker's editor may save
// anything: whatever the text, the reading ends, each track it takes is a
// track a pack can hold, and each line has at most one error, in order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pack/track_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const track_list list = parse_track_list(text);
    unsigned last_line = 0;
    for (const track_entry &track : list.tracks) {
        if (track.number > highest_track_number || track.line <= last_line ||
            track.source.text.empty() ||
            (track.intro && track.intro->text.empty()))
            std::abort();
        last_line = track.line;
    }
    last_line = 0;
    for (const list_error &error : list.errors) {
        if (error.line <= last_line || error.column == 0)
            std::abort();
        last_line = error.line;
    }
    // The same bytes as a quoted name, where they hold no quote, no
    // control character and no line end, and are UTF-8: read back as they
    // are, backslashes and all, as Windows copies a path.
    if (!text.empty() && text.find('"') == std::string_view::npos &&
        std::none_of(text.begin(), text.end(),
                     [](char c) {
                         return static_cast<unsigned char>(c) < 0x20 ||
                                c == 0x7F;
                     }) &&
        !text.starts_with("\xEF\xBB\xBF")) {
        const track_list quoted =
            parse_track_list("1 \"" + std::string(text) + "\" 0\n");
        if (quoted.errors.empty() &&
            (quoted.tracks.size() != 1 || quoted.tracks[0].source.text != text))
            std::abort();
    }
    // A loop point on its own, from the same bytes: digits alone that are
    // taken are that number, leading zeros aside.
    const auto loop = read_loop_point(text);
    if (loop && !text.empty() &&
        text.find_first_not_of("0123456789") == std::string_view::npos) {
        std::string_view digits =
            text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
        if (std::to_string(loop.value()) != digits)
            std::abort();
    }
    return 0;
}
