// Made-up music for the loop seam's fixtures, 44.1 kHz stereo, each as
// interleaved samples: every piece repeats exactly, as a game's loops do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using music_frames = std::vector<std::int16_t>;

// The frames of one bar of music_bars(): 2 s.
inline constexpr std::size_t bar_frames = 88200;

// `frames` frames of bars of four chords of half a second each, with a
// drum on every beat (a low thump and a burst of noise, the same every
// bar), the same bar after bar to the frame.
music_frames music_bars(std::size_t frames);

// `frames` frames of a sustained pad: partials at whole hertz, slightly
// apart on the two channels, so that it repeats every second to the
// frame.
music_frames pad_note(std::size_t frames);

// `samples` silent for their first `silent` frames, then faded in over
// `fade_in` frames, and faded out to silence over their last `fade_out`.
music_frames faded(music_frames samples, std::size_t silent,
                   std::size_t fade_in, std::size_t fade_out);

// The samples as little-endian bytes.
std::string bytes_of(const music_frames &samples);
