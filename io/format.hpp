// The formatting that zavrick-pack's tables share.
#pragma once

#include <cstdint>
#include <string>

// `text` with blanks after it to `width` bytes, for a table's column; one
// at least, so that a text too wide for its column keeps apart from the
// next.
std::string pad(std::string text, std::size_t width);

// `frames` at 44.1 kHz as m:ss.mmm.
std::string time_of(std::uint64_t frames);
