// Whether a track clicks where it jumps from its last frame back to its
// loop point, judged by what follows: the frames after the loop point
// must go on from the track's end about as well as they go on from the
// frames before the loop point, which the listener heard there before.
// Each channel's recent past, fitted with a linear predictor, predicts
// the first frames after the loop point; a seam clicks when the track's
// end predicts them far worse than the loop point's own past does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The frames of each side's past that a predictor is fitted to: 10 ms.
inline constexpr std::size_t seam_context_frames = 441;
// The predictor's order, and the frames after the loop point it predicts.
inline constexpr std::size_t seam_order = 16;
inline constexpr std::size_t seam_judged_frames = 32;
// A seam clicks when its score, the error of the end's prediction over
// that of the loop point's own past, is above this: it lies between the
// most that the fixtures' seamless loops reach (2.5, for a pad looped
// mid-note, through ogg) and the least that a bad one does (54, for music
// cut off at full level looping to its silent start; 88 for a chord
// 137 ms late, 123 for a pad 3 ms late).
inline constexpr double click_score = 12;
// A prediction error below this (-54 dBFS a frame, on average) is too small
// to hear, whatever it is against, and so is one 30 dB below what plays.
inline constexpr int click_floor = 64;
inline constexpr double masked_error = 1e-3;

// The frames about a seam, interleaved stereo, each side as long as the
// track has: its last frames; those before the loop point, which silence
// stands for before the track's start; and those from the loop point on.
struct seam_frames {
    std::span<const std::int16_t> end, before_loop, from_loop;
};

// Each channel is judged on its own; the judgement is the channel's with
// the higher score, so that the score and the step are one channel's.
struct seam_judgement {
    double score = 0; // the end's prediction error over the past's
    int step = 0;     // the step across the seam, in sample units
    bool clicks = false;
    std::size_t channel = 0; // 0 left, 1 right
};

seam_judgement judge_seam(const seam_frames &frames);
