/*
 * Chooses a gain from a track's measurements and applies gain and fades to its samples.
 * apply_fades gives a meter the faded sound, level_for picks the gain, and level_renderer writes
 * the 16-bit result, with fade_factor behind both paths so that they fade alike. The renderer
 * counts frames across calls, so it needs the track in order and its true length from the start.
 */
#include "sound/level.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

double fade_curve(double x)
{
    return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
}

double fade_factor(const level_change &change, std::uint64_t at,
                   std::uint64_t frames)
{
    double factor = 1;
    // A fade of n frames runs from its first frame, at 0, to its last, at
    // 1 (a fade-out the other way round).
    if (at < change.fade_in_frames) {
        // At least 1, so a one-frame fade doesn't divide by zero; its only frame is silent. Five
        // frames give 0, 0.15, 0.5, 0.85 and 1.
        const double span = static_cast<double>(
            std::max<std::uint64_t>(change.fade_in_frames, 2) - 1);
        factor *= fade_curve(static_cast<double>(at) / span);
    }
    if (change.fade_out_frames > 0 && at + change.fade_out_frames >= frames) {
        // Needs at below frames, or this wraps. In a track of 100 with a fade-out of 5, frame 95
        // has 4 left and factor 1, frame 99 has 0.
        const std::uint64_t left = frames - 1 - at;
        const double span = static_cast<double>(
            std::max<std::uint64_t>(change.fade_out_frames, 2) - 1);
        factor *= fade_curve(static_cast<double>(left) / span);
    }
    return factor;
}

void apply_fades(const level_change &change, std::uint64_t at,
                 std::uint64_t total, float *samples, std::size_t frames)
{
    // Only the frames inside a fade change.
    const bool in_fade_in = at < change.fade_in_frames;
    const bool in_fade_out = change.fade_out_frames > 0 &&
                             at + frames + change.fade_out_frames > total;
    if (!in_fade_in && !in_fade_out)
        return;
    // A block that touches a fade goes through whole; its frames outside the fade get factor 1.
    for (std::size_t i = 0; i < frames; ++i) {
        const double factor = fade_factor(change, at + i, total);
        samples[2 * i] = static_cast<float>(samples[2 * i] * factor);
        samples[2 * i + 1] = static_cast<float>(samples[2 * i + 1] * factor);
    }
}

level_renderer::level_renderer(const level_change &change, std::uint64_t frames)
    : change_(change), factor_(std::pow(10.0, change.gain_db / 20)),
      frames_(frames), noise_(0x9E3779B97F4A7C15u)
{
}

double level_renderer::triangular()
{
    // xorshift64*: its two halves as two uniform numbers in [0, 1), whose
    // difference is triangular noise from -1 to 1.
    noise_ ^= noise_ >> 12;
    // The state must never be 0, which these steps would keep at 0; the seed is not.
    noise_ ^= noise_ << 25;
    noise_ ^= noise_ >> 27;
    const std::uint64_t bits = noise_ * 0x2545F4914F6CDD1Du;
    return (static_cast<double>(bits >> 32) -
            static_cast<double>(bits & 0xFFFFFFFFu)) *
           0x1.0p-32;
}

void level_renderer::render(const float *in, std::int16_t *out,
                            std::size_t frames)
{
    for (std::size_t i = 0; i < frames; ++i, ++at_) {
        // Without a fade-out the second test is false for each frame of the track, so fade_factor
        // is skipped.
        const bool fading = at_ < change_.fade_in_frames ||
                            at_ + change_.fade_out_frames >= frames_;
        const double factor =
            fading ? factor_ * fade_factor(change_, at_, frames_) : factor_;
        for (std::size_t c = 0; c < 2; ++c) {
            const double x = in[2 * i + c] * factor * 32768.0;
            // Nothing to round: a 16-bit sample at its own level.
            if (x == 0 || (factor == 1 && x == std::floor(x) && x >= -32768 &&
                           x <= 32767)) {
                // No noise is drawn here, so the generator moves on only for samples that are
                // dithered. The range test keeps this cast valid: an input of 1.0 gives 32768 and
                // goes on to the clamp.
                out[2 * i + c] = static_cast<std::int16_t>(x);
                continue;
            }
            // Triangular noise of one step either way, the sum of two
            // uniform ones, then the nearest step.
            const double dithered = std::floor(x + triangular() + 0.5);
            // Counts samples, not frames, and judges them after the noise: 32767.3 with noise of
            // 0.4 rounds to 32768 and counts.
            if (dithered > 32767 || dithered < -32768)
                ++clipped_;
            out[2 * i + c] = static_cast<std::int16_t>(
                std::clamp(dithered, -32768.0, 32767.0));
        }
    }
}

pack_level level_for(std::optional<double> loudness, std::uint64_t frames,
                     double true_peak, double target, double ceiling_db)
{
    if (frames < shortest_measured_frames)
        return {pack_level::unmeasured, 0, loudness.value_or(0)};
    // Keeps the logarithm below from a peak of zero.
    if (!loudness || true_peak <= 0)
        return {pack_level::silent, 0, 0};
    const double wanted = target - *loudness;
    const double allowed = ceiling_db - 20 * std::log10(true_peak);
    // At -20 LUFS with a target of -16, a ceiling of -1 and a peak of 0.8, 4 dB is wanted but
    // about 0.94 allowed, so the track is held near -19.06. A peak of 0.5 allows 5.02 and reaches
    // the target.
    if (wanted > allowed)
        return {pack_level::held, allowed, *loudness + allowed};
    return {pack_level::reached, wanted, target};
}
