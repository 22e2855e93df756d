// Whether a track clicks where it jumps from its last frame back to its
// loop point: the step across the seam, on each channel, against the
// steps around it.
#pragma once

#include <cstdint>
#include <span>

// The steps judged on each side of the seam: 5 ms.
inline constexpr std::size_t seam_window_frames = 220;
// A seam clicks when its step is more than this many times the median of
// the steps around it, and more than click_floor: the threshold lies
// between the most that the fixtures' good seams reach (3.4 for noise at
// any point, 1.4 for a sine looped at a zero crossing) and the least that
// a bad one does (10 for a 1 kHz sine looped a quarter period off).
inline constexpr double click_ratio = 6;
// A step this small (-54 dBFS) is no click, whatever is around it.
inline constexpr int click_floor = 64;

// Each channel is judged on its own; the judgement is the channel's that
// clicks, or where neither or both do, the one with the larger ratio, so
// that its step and its ratio are one channel's.
struct seam_judgement {
    int step = 0;     // the step across the seam, in sample units
    double ratio = 0; // that step over the median of the steps around it
    bool clicks = false;
    std::size_t channel = 0; // 0 left, 1 right
};

// Judges the seam between `before`, interleaved stereo frames ending with
// the track's last, and `after`, frames from the loop point on; either
// may be shorter than the window.
seam_judgement judge_seam(std::span<const std::int16_t> before,
                          std::span<const std::int16_t> after);
