// Text taken a line at a time, as the track list and ffmpeg's words are.
#pragma once

#include <string_view>

// Takes the first line off `text` and returns it, without its LF or CR LF;
// the last line may end in neither.
inline std::string_view take_line(std::string_view &text)
{
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}
