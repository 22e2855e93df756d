// A loop point as a track list writes it, read into sample frames at
// 44.1 kHz, the only rate a track has.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "io/result.hpp"

// Why a loop point is not taken; each but `not_a_loop_point` is a typo
// that the list's message can name.
enum class loop_problem {
    not_a_loop_point, // none of the forms below
    needs_unit,       // "12.5": a time without its "s"
    has_separator,    // "551,250", "551_250", "551'250"
    has_sign,         // "-44100", "+44100"
    too_large,        // more frames than a track's field holds
    no_rate,          // "612000@0"
};

// Reads `text` as one of:
// - frames at 44.1 kHz, decimal digits ("551250", "0551250" alike);
// - a time: seconds with "s" ("12.5s"), or minutes and seconds ("1:02.5"),
//   or hours, minutes and seconds ("1:02:03.25"), with two digits for each
//   field after a colon, below 60, and at most nine after the point;
// - frames at another rate, "612000@48000".
// A time or another rate is rounded to the nearest frame, halves up.
result<std::uint32_t, loop_problem> read_loop_point(std::string_view text);

// A decimal number as the list and the command line write a level: a sign
// or none, then digits with a point among them or not ("-6", "+1.5",
// ".25"), at most eight characters in all; nothing for anything else.
std::optional<double> read_decimal(std::string_view text);
