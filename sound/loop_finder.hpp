// Looking for a seamless loop point near a given one: the frame whose past
// matches the track's end best, where a section repeats, and whose seam
// judge_seam() scores best.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// How far from the given frame a loop point is looked for: a quarter
// second either way.
inline constexpr std::size_t loop_reach_frames = 11025;

// The frames the search needs, interleaved stereo: the track's last ones,
// and those around the given loop point `near`, from frame `around_first`
// of the track on; `frames` is the track's length.
struct loop_search {
    std::span<const std::int16_t> end;
    std::span<const std::int16_t> around;
    std::uint64_t around_first = 0;
    std::uint64_t near = 0;
    std::uint64_t frames = 0;
    // What the source holds after the track's end, where the track was cut
    // there: then a candidate's frames from it are matched against these,
    // which finds where a section repeats to the frame.
    std::span<const std::int16_t> after_end{};
};

// The first frame of `around` that the search needs, for a loop point
// given as `near`, and how many frames from there, with `shown_after`
// frames after the farthest loop point for whoever shows its seam.
std::uint64_t search_start(std::uint64_t near);
std::size_t search_frames(std::size_t shown_after);

// The loop point within reach of `near`, inside the track, whose seam is
// best: of the few whose past best matches the track's end, the best
// match whose seam does not click (where a section repeats, the frame it
// repeats from), and of equals the nearest; where all of them click, the
// best match.
std::uint64_t best_loop_point(const loop_search &search);

// The same loop point, where its seam does not click; nothing where none
// within reach is seamless.
std::optional<std::uint64_t> seamless_loop_point(const loop_search &search);
