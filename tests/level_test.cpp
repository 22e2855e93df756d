// A track's change of level, as sound/ works it out on frames: gains to
// the hundredth of a dB, dither at the level of the last bit, fades to
// exact silence, and the gain that the pack's loudness asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "sound/level.hpp"
#include "sound/loudness.hpp"
#include "sound/true_peak.hpp"

namespace {

// `frames` stereo frames of a 997 Hz sine at `dbfs`, as fractions of full
// scale.
std::vector<float> sine(double dbfs, std::size_t frames)
{
    const double amplitude = std::pow(10.0, dbfs / 20);
    std::vector<float> samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double x = amplitude * std::sin(2 * std::numbers::pi * 997 *
                                              static_cast<double>(i) / 44100.0);
        samples[2 * i] = samples[2 * i + 1] = static_cast<float>(x);
    }
    return samples;
}

std::vector<std::int16_t> rendered(const level_change &change,
                                   const std::vector<float> &in)
{
    std::vector<std::int16_t> out(in.size());
    level_renderer renderer(change, in.size() / 2);
    // In pieces, as a track is rendered.
    for (std::size_t at = 0; at < in.size() / 2;) {
        const std::size_t piece =
            std::min<std::size_t>(4099, in.size() / 2 - at);
        renderer.render(in.data() + 2 * at, out.data() + 2 * at, piece);
        at += piece;
    }
    return out;
}

template <typename Sample>
double rms_db(const std::vector<Sample> &samples, double full_scale)
{
    double sum = 0;
    for (const Sample s : samples)
        sum += (s / full_scale) * (s / full_scale);
    return 10 * std::log10(sum / static_cast<double>(samples.size()));
}

TEST(Level, ChangesTheLevelByTheGainAsked)
{
    const struct {
        double source_dbfs, gain_db;
    } cases[] = {{-1, -6}, {-10, 3}, {-3, -0.5}, {-20, -12}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gain_db);
        const auto in = sine(c.source_dbfs, 44100);
        const auto out = rendered({.gain_db = c.gain_db}, in);
        EXPECT_NEAR(rms_db(out, 32768) - rms_db(in, 1), c.gain_db, 0.01);
    }
}

// TPDF dither: the error of each sample against the exact value is of
// one step either way at most, averages nothing, and has the power of
// triangular noise over the rounding (1/6 + 1/12 of a step squared),
// whatever the signal; a sine at -80 dBFS is still heard in it.
TEST(Level, DithersWhatItBringsTo16Bits)
{
    const auto in = sine(-60, 5 * 44100);
    const double factor = std::pow(10.0, -20 / 20.0);
    const auto out = rendered({.gain_db = -20}, in);
    double sum = 0, power = 0, with_signal = 0, signal = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const double exact = in[i] * factor * 32768;
        const double error = out[i] - exact;
        ASSERT_LT(std::abs(error), 1.5);
        sum += error;
        power += error * error;
        with_signal += error * exact;
        signal += exact * exact;
    }
    const double n = static_cast<double>(in.size());
    EXPECT_NEAR(sum / n, 0, 0.01);
    EXPECT_NEAR(power / n, 0.25, 0.02);
    EXPECT_NEAR(with_signal / std::sqrt(signal * power), 0, 0.02);
    EXPECT_NEAR(
        rms_db(out, 32768),
        10 * std::log10(signal / n / 32768 / 32768 + 0.25 / 32768 / 32768),
        0.2);
    // Plain rounding would give no such noise: the sine's own steps only.
    std::size_t not_rounded = 0;
    for (std::size_t i = 0; i < in.size(); ++i)
        not_rounded += out[i] != std::lround(in[i] * factor * 32768);
    EXPECT_GT(not_rounded, in.size() / 4);
    // The same samples always make the same track.
    EXPECT_EQ(rendered({.gain_db = -20}, in), out);
}

TEST(Level, FadesRiseFromAndFallToExactSilence)
{
    EXPECT_EQ(fade_curve(0), 0);
    EXPECT_NEAR(fade_curve(0.5), 0.5, 1e-12);
    EXPECT_EQ(fade_curve(1), 1);
    const std::size_t frames = 20000;
    const level_change change{.fade_in_frames = 4410, .fade_out_frames = 8820};
    double last = -1;
    for (std::size_t at = 0; at < 4410; ++at) {
        const double factor = fade_factor(change, at, frames);
        EXPECT_GE(factor, last);
        last = factor;
    }
    EXPECT_EQ(fade_factor(change, 4409, frames), 1);
    EXPECT_EQ(fade_factor(change, 5000, frames), 1);
    EXPECT_EQ(fade_factor(change, frames - 8820, frames), 1);
    EXPECT_EQ(fade_factor(change, frames - 1, frames), 0);

    const auto out = rendered(change, sine(-1, frames));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2 * frames - 2], 0);
    EXPECT_EQ(out[2 * frames - 1], 0);
    // Half way into each fade, half the level.
    auto level_near = [&](std::size_t at) {
        double peak = 0;
        for (std::size_t i = at - 22; i < at + 22; ++i)
            peak = std::max(peak, std::abs(static_cast<double>(out[2 * i])));
        return peak / (32768 * std::pow(10.0, -1 / 20.0));
    };
    EXPECT_NEAR(level_near(2205), 0.5, 0.03);
    EXPECT_NEAR(level_near(frames - 4410), 0.5, 0.03);
    EXPECT_NEAR(level_near(10000), 1, 0.01);
}

// Between the fades of a track with no gain, its 16-bit samples stay
// exactly as they were; inside them they are dithered.
TEST(Level, KeepsTheSamplesBetweenItsFadesAsTheyWere)
{
    std::vector<float> in(2 * 10000);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(
            (static_cast<int>(i * 7919 % 20001) - 10000) / 32768.0);
    const auto out =
        rendered({.fade_in_frames = 1000, .fade_out_frames = 1000}, in);
    for (std::size_t i = 2 * 1000; i < 2 * 9000; ++i)
        ASSERT_EQ(out[i], std::lround(in[i] * 32768)) << i;
}

TEST(Level, LeavesSilenceSilentAndHoldsOversAtFullScale)
{
    const std::vector<float> silence(2 * 1000, 0.0f);
    EXPECT_EQ(rendered({.gain_db = 12}, silence),
              std::vector<std::int16_t>(2 * 1000, 0));

    const auto in = sine(-3, 4410);
    std::vector<std::int16_t> out(in.size());
    level_renderer renderer({.gain_db = 6}, 4410);
    renderer.render(in.data(), out.data(), 4410);
    EXPECT_GT(renderer.clipped(), 0u);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);
}

TEST(Level, ChoosesTheGainThatBringsATrackToThePackLoudness)
{
    const std::uint64_t long_track = 10 * 44100;
    const struct {
        const char *name;
        std::optional<double> loudness;
        std::uint64_t frames;
        double true_peak_dbtp;
        pack_level::outcome_type outcome;
        double gain_db, reached;
    } cases[] = {
        {"quieter", -26, long_track, -20, pack_level::reached, 6, -20},
        {"louder", -9, long_track, -0.1, pack_level::reached, -11, -20},
        {"held by the ceiling", -30, long_track, -6, pack_level::held, 5, -25},
        {"at the ceiling", -25, long_track, -6, pack_level::reached, 5, -20},
        {"silent", std::nullopt, long_track, -200, pack_level::silent, 0, 0},
        {"a jingle", -30, 4410, -10, pack_level::unmeasured, 0, -30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got =
            level_for(c.loudness, c.frames,
                      std::pow(10.0, c.true_peak_dbtp / 20), -20, -1);
        EXPECT_EQ(got.outcome, c.outcome);
        EXPECT_NEAR(got.gain_db, c.gain_db, 1e-9);
        EXPECT_NEAR(got.loudness, c.reached, 1e-9);
    }
}

// The meters hear floating-point frames as they hear 16-bit ones, and
// hear what lies past full scale, which 16 bits can't hold.
TEST(Level, MetersTakeFloatingPointFrames)
{
    const auto in = sine(-12, 3 * 44100);
    std::vector<std::int16_t> fixed(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        fixed[i] = static_cast<std::int16_t>(std::lround(in[i] * 32768));
    loudness_meter of_floats, of_fixed;
    of_floats.add(in.data(), in.size() / 2);
    of_fixed.add(fixed.data(), fixed.size() / 2);
    ASSERT_TRUE(of_floats.integrated());
    EXPECT_NEAR(*of_floats.integrated(), *of_fixed.integrated(), 0.001);

    const auto over = sine(3, 44100);
    true_peak_meter peak;
    peak.add(over.data(), over.size() / 2);
    EXPECT_NEAR(20 * std::log10(peak.peak()), 3, 0.15);
}

// The bound that lets --loudness skip the true peak holds for the signals
// that pass their samples' peak the most: half-rate patterns at full
// level, a sine a quarter of a frame off its crests, and noise.
TEST(Level, TheSamplePeakBoundsTheTruePeak)
{
    const std::size_t frames = 4410;
    std::vector<std::vector<float>> signals;
    std::vector<float> worst(2 * frames);
    // The sign of each phase's taps, the newest sample meeting the last.
    for (std::size_t i = 0; i < frames; ++i)
        worst[2 * i] = worst[2 * i + 1] = (i / 2) % 2 == 0 ? 0.5f : -0.5f;
    signals.push_back(worst);
    std::vector<float> off_crest(2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
        off_crest[2 * i] = off_crest[2 * i + 1] =
            static_cast<float>(0.5 * std::sin(std::numbers::pi / 2 *
                                              (static_cast<double>(i) + 0.5)));
    signals.push_back(off_crest);
    std::vector<float> noise(2 * frames);
    std::uint32_t state = 12345;
    for (float &sample : noise) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    }
    signals.push_back(noise);
    for (const auto &samples : signals) {
        true_peak_meter peak;
        peak.add(samples.data(), frames);
        float sample_peak = 0;
        for (const float sample : samples)
            sample_peak = std::max(sample_peak, std::abs(sample));
        EXPECT_GT(peak.peak(), sample_peak);
        EXPECT_LE(peak.peak(), sample_peak * peak.most_over_sample_peak());
    }
    const true_peak_meter meter;
    EXPECT_GT(meter.most_over_sample_peak(), 1);
    EXPECT_LT(meter.most_over_sample_peak(), 2);
}

} // namespace
