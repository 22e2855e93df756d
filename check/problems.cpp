/*
 * Turns the check's findings into problems, each with a severity, a short kind and a sentence. The
 * overloads of problem_of() translate one finding each, and those of problems_of() gather a
 * track's: the shape's errors first, then the warnings. File names pass through shown() before
 * they enter a sentence, so the words still need the escaping of the format they are put in, such
 * as HTML or JSON.
 */
#include "check/problems.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "io/format.hpp"
#include "io/report.hpp"

namespace {

// Rounds for reading, so 0.04 becomes "0.0"; snprintf() cuts a text that would not fit the buffer.
std::string one_decimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Zero takes the plural: "0 runs".
std::string plural(std::size_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// 551257 as "551,257".
std::string grouped(std::uint64_t number)
{
    const std::string digits = std::to_string(number);
    std::string out;
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // in 551257 that is the fourth digit, with three left. The test of i keeps 100 from starting
    // with a comma.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// "; a seamless loop point is 551,257, 7 frames later", where there is one.
std::string seamless_words(const track_warning &warning)
{
    if (!warning.seamless_loop_point)
        return "";
    const std::uint64_t to = *warning.seamless_loop_point;
    const std::uint64_t from = warning.loop_point;
    // Both are unsigned, so the smaller is taken from the larger; the other way round would wrap
    // to a huge number. The direction is told in words instead.
    const std::uint64_t moved = to > from ? to - from : from - to;
    std::string words = "; a seamless loop point is ";
    words += grouped(to);
    words += ", ";
    words += grouped(moved);
    words += moved == 1 ? " frame " : " frames ";
    words += to > from ? "later" : "earlier";
    return words;
}

} // namespace

std::vector<problem> problems_of(const track_shape &shape)
{
    std::vector<problem> found;
    // The problem keeps `kind` as a pointer, without a copy, so it must be a string that outlives
    // the problem, as the literals here do.
    const auto error = [&](const char *kind, std::string words) {
        found.push_back({problem::error, kind, std::move(words)});
    };
    // The bits are tested one by one, without else, so a track can have several of these errors at
    // once.
    if (shape.problems & no_magic)
        error("no_magic", "it does not start with MSU1");
    if (shape.problems & short_header)
        error("short_header", "it starts with MSU1 but is too short to hold "
                              "a loop point: some players hang on it");
    if (shape.problems & partial_frame)
        error("partial_frame", "it ends in part of a frame");
    if (shape.problems & no_samples)
        error("empty", "it holds no sound: some players hang on it");
    // The limit is what a 32-bit byte count can reach, less the header, at 4 bytes a frame (two
    // channels of 16 bits): about 1.07 billion frames.
    if (shape.problems & past_4_gib)
        error("past_4_gib",
              "it is longer than 4 GiB: bsnes plays only its first " +
                  time_of((0xFFFFFFFFu - track_header_size) / 4) +
                  ", and loops from there");
    if (shape.problems & loop_past_end)
        error("loop_past_end",
              "its loop point " + std::to_string(shape.loop_point) +
                  " is past its end (" + std::to_string(shape.frames) +
                  " frames, " + time_of(shape.frames) + ")");
    return found;
}

std::vector<problem> problems_of(const checked_track &track)
{
    // Without measures there is no shape to judge, so the failed read is the one problem returned,
    // and the track's warnings are not looked at.
    if (!track.measured)
        return {{problem::error, "unreadable",
                 std::string("can't read it: ") +
                     std::strerror(track.measured.error().errno_value)}};
    std::vector<problem> found = problems_of(track.measured.value().shape);
    for (const track_warning &warning : track.warnings)
        found.push_back(problem_of(warning));
    return found;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind. `missing` leaves the switch for the return at the end, which gives the function a
// result on every path.
problem problem_of(const pack_error &error)
{
    const std::string file = shown(error.file);
    switch (error.kind) {
    case pack_error::no_msu:
        return {problem::error, "no_msu",
                file + " is missing: no player finds the pack"};
    case pack_error::msu_not_a_file:
        return {problem::error, "msu_not_a_file",
                file + " is no file (a folder, or a link to nothing): no "
                       "player finds the pack"};
    case pack_error::misnamed:
        return {problem::error, "misnamed",
                file + " will never play: likely misnamed, as " +
                    shown(error.should_be) + "?"};
    case pack_error::missing:
        break;
    }
    return {problem::error, "missing",
            file + " is missing: the list names track " +
                std::to_string(error.number) + " on line " +
                std::to_string(error.line)};
}

// Whatever is none of the three kinds tested first is worded as a second file, so a new kind needs
// its own test above the last return.
problem problem_of(const pack_warning &warning)
{
    if (warning.kind == pack_warning::upper_case)
        return {problem::warning, "upper_case",
                shown(warning.file) +
                    " plays where case is ignored, but ares looks for .pcm and "
                    ".msu in lower case"};
    if (warning.kind == pack_warning::leftover)
        return {problem::warning, "leftover",
                shown(warning.file) +
                    " is left by a run that was stopped: delete it, or make "
                    "the pack again"};
    if (warning.kind == pack_warning::packs_mixed)
        return {problem::warning, "packs_mixed",
                "another game's pack is in this folder (" +
                    shown(warning.file) +
                    "): ares may mix the packs, so keep each in its own"};
    return {problem::warning, "second_file",
            shown(warning.file) + " is a second file for track " +
                std::to_string(warning.number) + ", beside " +
                shown(warning.other) + ": ares may play it instead"};
}

// What `value` measures depends on the kind: a ratio for a click, LU for loudness, seconds for
// leading silence, a count for clipping. It is passed on unrounded and with its sign, while the
// words may change it: -3.24 reads "3.2 LU quieter" and stays -3.24 in the problem.
problem problem_of(const track_warning &warning)
{
    const double value = warning.value;
    switch (warning.kind) {
    case track_warning::click: {
        std::string words = "it clicks at its loop point: what plays there "
                            "follows its end ";
        words += one_decimal(value);
        words += " times worse than it follows what comes before it";
        words += seamless_words(warning);
        return {problem::warning, "click", words, value};
    }
    case track_warning::loudness:
        return {problem::warning, "loudness",
                "it is " + one_decimal(std::abs(value)) + " LU " +
                    (value > 0 ? "louder" : "quieter") +
                    " than the pack's median",
                value};
    case track_warning::leading_silence:
        return {problem::warning, "leading_silence",
                one_decimal(value) + " s of silence before its first sound",
                value};
    case track_warning::silent:
        return {problem::warning, "silent",
                "it is silent: no sample reaches -60 dBFS", value};
    case track_warning::clipping:
        break;
    }
    // The count of runs travels as a double like the other measures, and is turned back into a
    // whole number for the words.
    return {
        problem::warning, "clipping",
        "it clips: " + plural(static_cast<std::size_t>(value), "run", "runs") +
            " of full-scale samples",
        value};
}
