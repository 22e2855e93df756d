// The parts of zavrick-pack --check, from fixtures made here: the names
// of a pack's files, the loop seam, loudness and true peak (against a hand
// computation, and against libebur128 where the build has it), and the
// measures of whole tracks. Its command line is pack_parts_test's.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "check/check_pack.hpp"
#include "check/measure_track.hpp"
#include "sound/loop_finder.hpp"
#include "sound/loudness.hpp"
#include "sound/seam.hpp"
#include "sound/true_peak.hpp"
#include "tests/support/music.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wav_builder.hpp"

#if ZAVRICK_HAVE_EBUR128
#include <ebur128.h>
#endif

namespace {

using frames_t = std::vector<std::int16_t>;

// `seconds` of a sine of `hz` at `dbfs`, on both channels, starting at
// `phase` (radians).
frames_t sine(double hz, double dbfs, double seconds, double phase = 0)
{
    const auto count = static_cast<std::size_t>(seconds * 44100);
    const double amplitude = 32768 * std::pow(10, dbfs / 20);
    frames_t samples(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        // Cut at full scale, as a converter clips.
        const auto value = static_cast<std::int16_t>(
            std::clamp(std::lround(amplitude *
                                   std::sin(2 * std::numbers::pi * hz *
                                                static_cast<double>(i) / 44100 +
                                            phase)),
                       -32768l, 32767l));
        samples[2 * i] = samples[2 * i + 1] = value;
    }
    return samples;
}

// Uniform noise, each channel its own, at most `most` in magnitude.
frames_t noise(double seconds, int most, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-most, most);
    frames_t samples(2 * static_cast<std::size_t>(seconds * 44100));
    for (auto &sample : samples)
        sample = static_cast<std::int16_t>(value(random));
    return samples;
}

// The track of `samples` with `loop_point`, as bytes.
std::string track_of(const frames_t &samples, std::uint32_t loop_point)
{
    std::string bytes;
    for (const std::int16_t sample : samples) {
        const auto u = static_cast<std::uint16_t>(sample);
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return track(loop_point, bytes);
}

TEST(JudgeName, TellsTheTracksFromTheMisnamedAndTheRest)
{
    using n = pack_name;
    const struct {
        const char *name;
        bool case_matters;
        n::kind_type kind;
        unsigned number;
        const char *should_be;
    } cases[] = {
        {"game-1.pcm", true, n::track, 1, ""},
        {"game-0.pcm", true, n::track, 0, ""},
        {"game-65535.pcm", true, n::track, 65535, ""},
        {"game-65536.pcm", true, n::misnamed, 0, "game-N.pcm"},
        {"game-01.pcm", true, n::misnamed, 1, "game-1.pcm"},
        {"game_1.pcm", true, n::misnamed, 1, "game-1.pcm"},
        {"game 12.pcm", true, n::misnamed, 12, "game-12.pcm"},
        {"game12.pcm", true, n::misnamed, 12, "game-12.pcm"},
        {"Game-1.pcm", true, n::misnamed, 1, "game-1.pcm"},
        {"game-1.PCM", true, n::misnamed, 1, "game-1.pcm"},
        {"Game-1.pcm", false, n::track, 1, ""},
        {"game-1.PCM", false, n::track, 1, ""},
        {"other-3.pcm", true, n::misnamed, 3, "game-3.pcm"},
        // A .pcm file with no number is no player's track.
        {"intro.pcm", true, n::other, 0, ""},
        {"game.pcm", true, n::other, 0, ""},
        {"GAME.msu", true, n::misnamed, 0, "game.msu"},
        {"GAME.msu", false, n::other, 0, ""},
        {"game.msu", true, n::other, 0, ""},
        {"game.sfc", true, n::other, 0, ""},
        {"tracks.txt", true, n::other, 0, ""},
        {"game-1.wav", true, n::other, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const pack_name got = judge_name("game", c.name, c.case_matters);
        EXPECT_EQ(got.kind, c.kind);
        if (c.kind == n::other)
            continue;
        EXPECT_EQ(got.number, c.number);
        EXPECT_EQ(got.should_be, c.should_be);
    }
}

// The seam of a track of `samples` that loops to `loop`, as a player
// plays it: its last frames, then those from the loop point on.
seam_judgement seam_of(const frames_t &samples, std::size_t loop)
{
    const std::span<const std::int16_t> all(samples);
    const std::size_t frames = samples.size() / 2;
    const std::size_t shown = std::min(frames, picture_frames);
    const std::size_t before = std::min(loop, seam_context_frames);
    return judge_seam(
        {all.subspan(2 * (frames - shown)),
         all.subspan(2 * (loop - before), 2 * before),
         all.subspan(2 * loop, 2 * std::min(frames - loop, picture_frames))});
}

frames_t joined(frames_t first, const frames_t &then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// A seam clicks when what follows the loop point goes on from the track's
// end far worse than from the loop point's own past: never for an attack
// that the listener has heard there before, nor for noise, nor for a loop
// through silence; always for a loop point that lands late in a chord or
// a held note, or for an end cut off at full level.
TEST(JudgeSeam, WarnsOnlyOfLoopsThatDoNotGoOn)
{
    constexpr std::size_t bar = bar_frames, second = 44100;
    const frames_t two_bars = music_bars(2 * bar);
    const frames_t pad = pad_note(3 * second + second / 2);
    // 1 kHz for 2 s: whole periods, its end running on into its start.
    const frames_t sine_2s = sine(1000, -20, 2);
    frames_t noise_and_pad = noise(3.5, 3000, 5);
    for (std::size_t i = 1; i < noise_and_pad.size(); i += 2)
        noise_and_pad[i] = pad[i];
    const frames_t cut_off =
        joined(frames_t(2 * second / 2), music_bars(bar + bar / 4 + 441));
    const struct {
        const char *name;
        const frames_t &samples;
        std::size_t loop;
        bool clicks;
    } cases[] = {
        {"music looped at a drum attack", two_bars, bar, false},
        {"a bar that loops to itself at 0", music_bars(bar), 0, false},
        {"from silence, faded to silence, at 0",
         faded(music_bars(bar), 4410, 22050, 44100), 0, false},
        {"a pad looped mid-note at the right frame", pad, second * 3 / 2,
         false},
        {"noise", noise(2, 20000, 7), 30011, false},
        {"music looped 137 ms late, mid-chord", two_bars, bar + 6042, true},
        {"cut off at full level, to its silent start", cut_off, 0, true},
        {"a pad looped 3 ms late", pad, second * 3 / 2 + 132, true},
        {"a sine looped a quarter period on, 11 frames from its start", sine_2s,
         11, true},
        {"noise on the left, the pad 3 ms late on the right", noise_and_pad,
         second * 3 / 2 + 132, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const seam_judgement judged = seam_of(c.samples, c.loop);
        EXPECT_EQ(judged.clicks, c.clicks) << judged.score;
        // Each well away from the threshold.
        if (c.clicks)
            EXPECT_GT(judged.score, 2 * click_score);
        else
            EXPECT_LT(judged.score, click_score / 2);
    }
    // The score and the step are those of the channel that clicks.
    const auto judged = seam_of(noise_and_pad, second * 3 / 2 + 132);
    const std::size_t end = noise_and_pad.size() - 1;
    EXPECT_EQ(judged.channel, 1u);
    EXPECT_EQ(judged.step,
              std::abs(noise_and_pad[2 * (second * 3 / 2 + 132) + 1] -
                       noise_and_pad[end]));
}

#if ZAVRICK_HAVE_EBUR128
// What libebur128 finds in `samples`: integrated loudness and true peak.
std::pair<double, double> ebur128_of(const frames_t &samples)
{
    ebur128_state *state =
        ebur128_init(2, 44100, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_short(state, samples.data(), samples.size() / 2);
    double loudness = 0, left = 0, right = 0;
    ebur128_loudness_global(state, &loudness);
    ebur128_true_peak(state, 0, &left);
    ebur128_true_peak(state, 1, &right);
    ebur128_destroy(&state);
    return {loudness, std::max(left, right)};
}
#endif

TEST(Loudness, IsBs1770sAsLibebur128AndAHandComputationGiveIt)
{
    // Two channels of a 1 kHz sine at -20 dBFS: each a mean square of
    // 0.1^2 / 2, summed, K-weighted (+0.69 dB at 1 kHz, which the -0.691
    // of the formula cancels): -20 LUFS. Its true peak is its crest.
    const frames_t tone = sine(1000, -20, 10);
    const struct {
        const char *name;
        frames_t samples;
        double lufs; // by hand, where it is known
        double dbtp;
    } cases[] = {
        {"1 kHz at -20 dBFS", tone, -20.0, -20.0},
        // A quarter of the rate, a crest between each two samples: they
        // are 3 dB below it.
        {"11025 Hz between its samples",
         sine(11025, -6, 5, std::numbers::pi / 4), NAN, -6.0},
        {"noise", noise(8, 16000, 3), NAN, NAN},
        {"100 Hz at -30 dBFS", sine(100, -30, 6), NAN, NAN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        loudness_meter loudness;
        true_peak_meter peak;
        // In pieces of odd sizes, as a file is read.
        for (std::size_t at = 0; at < c.samples.size() / 2;) {
            const std::size_t piece =
                std::min<std::size_t>(7919, c.samples.size() / 2 - at);
            loudness.add(c.samples.data() + 2 * at, piece);
            peak.add(c.samples.data() + 2 * at, piece);
            at += piece;
        }
        ASSERT_TRUE(loudness.integrated());
        const double dbtp = 20 * std::log10(peak.peak());
        if (!std::isnan(c.lufs)) {
            EXPECT_NEAR(*loudness.integrated(), c.lufs, 0.05);
        }
        // The interpolator reads up to 0.15 dB over near a quarter of the
        // rate, as BS.1770 lets a meter.
        if (!std::isnan(c.dbtp)) {
            EXPECT_NEAR(dbtp, c.dbtp, 0.15);
        }
#if ZAVRICK_HAVE_EBUR128
        const auto [lufs, linear] = ebur128_of(c.samples);
        EXPECT_NEAR(*loudness.integrated(), lufs, 0.02);
        EXPECT_NEAR(dbtp, 20 * std::log10(linear), 0.1);
#endif
    }
    // Silence has no loudness; less than one 400 ms block is measured
    // whole.
    loudness_meter silent;
    const frames_t nothing(2 * 44100, 0);
    silent.add(nothing.data(), 44100);
    EXPECT_FALSE(silent.integrated());
    loudness_meter short_one;
    short_one.add(tone.data(), 17000);
    EXPECT_TRUE(short_one.integrated());
}

// Whole tracks, written as files and measured as --check reads them.
TEST(MeasureTrack, FindsEachFixturesFault)
{
    temp_dir dir;
    frames_t clipped = sine(200, 3, 2); // crests cut at full scale
    frames_t late = sine(440, -12, 4);
    std::fill(late.begin(), late.begin() + 2 * 88200, std::int16_t{0});
    const struct {
        const char *name;
        std::string bytes;
        unsigned problems;
        std::uint64_t clipped_runs;
        double leading_silence_s;
        bool seam; // whether the loop point lies inside
    } cases[] = {
        // 400 periods, a crest and a trough each, on two channels.
        {"clipped", track_of(clipped, 0), 0, 1600, 0, true},
        {"2 s of silence first", track_of(late, 0), 0, 0, 2, true},
        {"empty", track(0, ""), no_samples, 0, 0, false},
        {"loop point past its end", track_of(late, 176400), loop_past_end, 0, 2,
         false},
        {"no magic", "RIFF" + track(0, "").substr(4), no_magic, 0, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "t.pcm", c.bytes);
        auto opened = open_for_reading((dir / "t.pcm").c_str());
        ASSERT_TRUE(opened);
        const auto facts = examine(opened.value().get());
        ASSERT_TRUE(facts);
        const source in{opened.value().get(), "t.pcm", source::named,
                        facts.value()};
        const auto measured = measure_track(in);
        ASSERT_TRUE(measured);
        const track_measures &m = measured.value();
        EXPECT_EQ(m.shape.problems, c.problems);
        EXPECT_EQ(m.clipped_runs, c.clipped_runs);
        EXPECT_NEAR(static_cast<double>(m.leading_silence) / 44100,
                    c.leading_silence_s, 0.01);
        EXPECT_EQ(m.seam.has_value(), c.seam);
    }
}

// The measures of a track as it is written, in pieces of any size, are
// those of the track read whole from its file.
TEST(MeasureTrack, TheSameWhateverThePiecesItIsTakenIn)
{
    temp_dir dir;
    frames_t music = sine(440, -12, 2);
    const frames_t hiss = noise(1, 20000, 3);
    music.insert(music.end(), hiss.begin(), hiss.end());
    const std::string bytes = track_of(music, 30000);
    write_file(dir / "t.pcm", bytes);
    auto opened = open_for_reading((dir / "t.pcm").c_str());
    ASSERT_TRUE(opened);
    const auto facts = examine(opened.value().get());
    ASSERT_TRUE(facts);
    const auto whole = measure_track(
        source{opened.value().get(), "t.pcm", source::named, facts.value()});
    ASSERT_TRUE(whole);
    const track_measures &w = whole.value();
    ASSERT_TRUE(w.seam && w.loudness);
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{4099},
          std::size_t{65536}, std::size_t{1} << 20}) {
        SCOPED_TRACE(piece);
        track_meter meter;
        const auto *data =
            reinterpret_cast<const unsigned char *>(bytes.data());
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            meter.take(data + at, std::min(piece, bytes.size() - at));
        const track_measures m = meter.finish(w.shape);
        EXPECT_EQ(m.peak, w.peak);
        EXPECT_EQ(m.clipped_runs, w.clipped_runs);
        // The filters' sums may round otherwise over other pieces.
        ASSERT_TRUE(m.loudness);
        EXPECT_NEAR(*m.loudness, *w.loudness, 1e-9);
        EXPECT_NEAR(m.true_peak, w.true_peak, 1e-12);
        EXPECT_EQ(m.leading_silence, w.leading_silence);
        EXPECT_EQ(m.before_seam, w.before_seam);
        EXPECT_EQ(m.after_seam, w.after_seam);
        ASSERT_TRUE(m.seam);
        EXPECT_EQ(m.seam->step, w.seam->step);
        EXPECT_EQ(m.seam->score, w.seam->score);
    }
    // The seam's two sides are the track's last frames and those from its
    // loop point.
    EXPECT_EQ(w.before_seam,
              frames_t(music.end() - 2 * picture_frames, music.end()));
    EXPECT_EQ(w.after_seam,
              frames_t(music.begin() + 2 * 30000,
                       music.begin() + 2 * (30000 + picture_frames)));
}

} // namespace

namespace {

// The measures of the track of `samples` that loops to `loop`, taken as
// it is written, with the loop point as written or the best one near it.
track_measures metered(const frames_t &samples, std::uint32_t loop,
                       loop_choice choice, audio_kept audio = audio_kept::none)
{
    const std::string bytes = track_of(samples, loop);
    track_meter meter(meter_kind::what_warns, audio, choice);
    meter.take(reinterpret_cast<const unsigned char *>(bytes.data()),
               bytes.size());
    const auto shape = judge_track(
        reinterpret_cast<const unsigned char *>(bytes.data()), 8, bytes.size());
    return meter.finish(shape);
}

// Near a loop point that is a little off, the finder takes the frame
// where the section repeats; the check names it for a seam that clicks.
TEST(LoopFinder, FindsTheFrameWhereTheMusicRepeats)
{
    constexpr std::size_t bar = bar_frames, second = 44100;
    const frames_t two_bars = music_bars(2 * bar);
    const frames_t pad = pad_note(3 * second + second / 2);
    const struct {
        const char *name;
        const frames_t &samples;
        std::uint32_t near, seamless;
    } cases[] = {
        {"music, 137 ms late", two_bars, bar + 6042, bar},
        {"music, 50 ms early", two_bars, bar - 2205, bar},
        {"a pad, 3 ms late", pad, second * 3 / 2 + 132, second * 3 / 2},
        {"a pad, a quarter second early", pad, second * 3 / 2 - 11025,
         second * 3 / 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const track_measures chosen =
            metered(c.samples, c.near, loop_choice::nearby);
        EXPECT_EQ(chosen.shape.loop_point, c.seamless);
        ASSERT_TRUE(chosen.seam);
        EXPECT_FALSE(chosen.seam->clicks) << chosen.seam->score;
        const track_measures checked =
            metered(c.samples, c.near, loop_choice::as_written);
        ASSERT_TRUE(checked.seam);
        EXPECT_TRUE(checked.seam->clicks);
        EXPECT_EQ(checked.seamless_loop_point, c.seamless);
        // The same where the page's player is given the seam's frames.
        EXPECT_EQ(metered(c.samples, c.near, loop_choice::as_written,
                          audio_kept::for_the_page)
                      .seamless_loop_point,
                  c.seamless);
    }
    // A seam that does not click names no other loop point, and one with
    // none within reach names none.
    EXPECT_EQ(
        metered(two_bars, bar, loop_choice::as_written).seamless_loop_point,
        std::nullopt);
    const frames_t cut_off =
        joined(frames_t(2 * second / 2), music_bars(bar + bar / 4 + 441));
    const track_measures hopeless =
        metered(cut_off, 0, loop_choice::as_written);
    ASSERT_TRUE(hopeless.seam);
    EXPECT_TRUE(hopeless.seam->clicks);
    EXPECT_EQ(hopeless.seamless_loop_point, std::nullopt);
}

} // namespace

namespace {

// A jingle shorter than a loudness block is measured whole, as one block:
// a sine's loudness is its loudness however short; and a track that is
// silent throughout is said to be, and not to start with silence.
TEST(MeasureTrack, TakesTheLoudnessOfAJingleAndSeesASilentTrack)
{
    const auto loudness_of = [](const frames_t &samples) {
        loudness_meter meter;
        meter.add(samples.data(), samples.size() / 2);
        return meter.integrated();
    };
    const auto whole = loudness_of(sine(1000, -20, 3));
    const auto jingle = loudness_of(sine(1000, -20, 0.3));
    ASSERT_TRUE(whole);
    ASSERT_TRUE(jingle);
    EXPECT_NEAR(*jingle, *whole, 0.2);
    EXPECT_EQ(loudness_of(frames_t(2 * 4410, 0)), std::nullopt);

    temp_dir dir;
    write_file(dir / "game.sfc", "ROM");
    write_file(dir / "game-1.pcm", track_of(frames_t(2 * 88200, 3), 0));
    const auto checked = check_pack(dir / "game.sfc", {}, 1);
    ASSERT_TRUE(checked);
    ASSERT_EQ(checked.value().tracks.size(), 1u);
    const auto &warnings = checked.value().tracks[0].warnings;
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].kind, track_warning::silent);
}

} // namespace
