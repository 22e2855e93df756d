/*
 * Synthesizes repeatable 16-bit stereo test signals and serializes them. Both generators work out
 * each frame from its index, sum left and right as doubles, then clamp and store them interleaved
 * at 2 * i and 2 * i + 1. The fade takes such a vector by value and returns the scaled copy; the
 * byte conversion comes last.
 */
#include "tests/support/music.hpp"

#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double rate = 44100;

std::int16_t sample_of(double value)
{
    // Clamped before the cast, which would wrap instead: 40000 becomes 32767, not -25536.
    return static_cast<std::int16_t>(
        std::lround(std::fmax(-32768, std::fmin(32767, value))));
}

} // namespace

music_frames music_bars(std::size_t frames)
{
    static const double chords[4][3] = {{261.63, 329.63, 392.00},
                                        {349.23, 440.00, 523.25},
                                        {392.00, 493.88, 587.33},
                                        {440.00, 523.25, 659.26}};
    // One burst of noise for every beat, the same in every bar.
    std::mt19937 random(7);
    // The engine's sequence is fixed by the standard, but the distribution's mapping is not, so
    // the noise may differ between standard libraries.
    std::uniform_real_distribution<double> hiss(-1, 1);
    std::vector<double> burst(2205);
    for (double &value : burst)
        value = hiss(random);
    music_frames samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // Time restarts with each bar, since the chords don't fit it in whole cycles: 261.63 Hz
        // makes 523.26 in 2 s.
        const std::size_t in_bar = i % bar_frames;
        const double t = static_cast<double>(in_bar) / rate;
        // Frame 50000 of a bar gives 50000 / 22050 = chord 2, begun 1.0 s into the bar.
        const std::size_t chord = in_bar / (bar_frames / 4);
        const double since_chord =
            t - static_cast<double>(chord) * 0.5; // its attack, 5 ms
        double left = 0, right = 0;
        for (std::size_t n = 0; n < 3; ++n) {
            const double phase = 2 * std::numbers::pi * chords[chord][n] * t;
            const double level = 2500 * std::fmin(1, since_chord / 0.005) *
                                 std::exp(-since_chord / 1.5);
            left += level * std::sin(phase);
            right += level * std::sin(phase + 0.3 * static_cast<double>(n));
        }
        const std::size_t since_beat = in_bar % (bar_frames / 4);
        const double beat_t = static_cast<double>(since_beat) / rate;
        const double thump = 9000 * std::exp(-beat_t / 0.08) *
                             std::sin(2 * std::numbers::pi * 55 * beat_t);
        // The burst lasts 2205 frames, 50 ms; past it the index would overrun. Its sign is
        // opposite on the two channels.
        const double snap =
            since_beat < burst.size()
                ? 4000 * burst[since_beat] * std::exp(-beat_t / 0.01)
                : 0;
        samples[2 * i] = sample_of(left + thump + snap);
        samples[2 * i + 1] = sample_of(right + thump - snap);
    }
    return samples;
}

music_frames pad_note(std::size_t frames)
{
    // The levels sum to at most 13700, so the clamp never cuts in here.
    static const double partials[] = {110, 221, 331, 443, 552};
    music_frames samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double left = 0, right = 0;
        for (std::size_t n = 0; n < std::size(partials); ++n) {
            const double level = 6000 / static_cast<double>(n + 1);
            left += level * std::sin(2 * std::numbers::pi * partials[n] * t);
            right += level * std::sin(2 * std::numbers::pi * partials[n] * t +
                                      0.5 * static_cast<double>(n));
        }
        samples[2 * i] = sample_of(left);
        samples[2 * i + 1] = sample_of(right);
    }
    return samples;
}

music_frames faded(music_frames samples, std::size_t silent,
                   std::size_t fade_in, std::size_t fade_out)
{
    const std::size_t frames = samples.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) {
        // A zero fade length never reaches its division, as its range is then empty.
        double gain = 1;
        if (i < silent)
            gain = 0;
        else if (i < silent + fade_in)
            gain =
                static_cast<double>(i - silent) / static_cast<double>(fade_in);
        // Multiplied, so that overlapping fades combine. With `fade_out` 4, the last gains are
        // 3/4, 2/4, 1/4 and 0.
        if (i + fade_out >= frames)
            gain *= static_cast<double>(frames - 1 - i) /
                    static_cast<double>(fade_out);
        for (std::size_t channel = 0; channel < 2; ++channel)
            samples[2 * i + channel] = static_cast<std::int16_t>(
                std::lround(samples[2 * i + channel] * gain));
    }
    return samples;
}

std::string bytes_of(const music_frames &samples)
{
    std::string bytes;
    bytes.reserve(2 * samples.size());
    for (const std::int16_t sample : samples) {
        // Unsigned, so that the shift brings in no sign bits: -2 is 0xFFFE, written FE FF on any
        // host.
        const auto u = static_cast<std::uint16_t>(sample);
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}
