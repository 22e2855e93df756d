// What the table and the page of a check both show of a track and of the
// pack, so that the two say the same.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "check/check_pack.hpp"

// `value` by printf's `format`.
std::string number(const char *format, double value);
// Decibels of a fraction of full scale; nothing for silence.
std::optional<double> decibels(double fraction);
// `frames` at 44.1 kHz in seconds.
double seconds(std::uint64_t frames);

// The measures of a track, a cell each: length, loop, peak, LUFS, true
// peak, leading silence, seam; each "-" where the track is no track.
std::array<std::string, 7> cells_of(const checked_track &track);

// "N tracks, median loudness L LUFS: E errors, W warnings", and a newline.
std::string closing_line(const pack_check &pack);
