// A track's change of level, worked out on samples in floating point
// (full scale is 1.0) and brought to 16 bits once, with TPDF dither: a
// gain, and fades at its ends that follow a raised cosine from exact
// silence and back to it. Samples that come out exactly 0 stay 0, so that
// silence and a fade's ends are digital silence, with no dither in them;
// and where the level is not changed at all (between the fades, with no
// gain), a 16-bit sample stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

struct level_change {
    double gain_db = 0;
    std::uint64_t fade_in_frames = 0;
    std::uint64_t fade_out_frames = 0;

    bool changes_nothing() const
    {
        return gain_db == 0 && fade_in_frames == 0 && fade_out_frames == 0;
    }
};

// The raised cosine of a fade, 0 at 0 and 1 at 1: 0.5 - 0.5 cos(pi x).
double fade_curve(double x);

// The factor of the fades alone at frame `at` of a track of `frames`: 0 at
// a fade-in's first frame and at a fade-out's last, 1 between the fades.
double fade_factor(const level_change &change, std::uint64_t at,
                   std::uint64_t frames);

// Brings a track's frames, in order, to 16 bits with its change of level.
// The dither's noise comes from a generator that starts from the same
// seed each time, so the same samples always make the same track.
class level_renderer {
  public:
    level_renderer(const level_change &change, std::uint64_t frames);

    // `frames` interleaved stereo frames of `in` into `out`; a sample
    // beyond full scale is held at it.
    void render(const float *in, std::int16_t *out, std::size_t frames);

    // The samples that were held at full scale so far.
    std::uint64_t clipped() const { return clipped_; }

  private:
    level_change change_;
    double factor_;
    std::uint64_t frames_;
    std::uint64_t at_ = 0;
    std::uint64_t noise_;
    std::uint64_t clipped_ = 0;

    double triangular();
};

// Applies the fades of `change`, without its gain, to `frames` frames of
// `samples` that start at frame `at` of a track of `total` frames: what a
// meter is to hear before the gain is chosen.
void apply_fades(const level_change &change, std::uint64_t at,
                 std::uint64_t total, float *samples, std::size_t frames);

// The gain that brings a track of `loudness` LUFS (nothing: silent, or
// too short to measure) and `true_peak` (of full scale) to `target` LUFS,
// held where it would pass `ceiling_db` dBTP.
struct pack_level {
    enum outcome_type {
        reached,    // at the target
        held,       // below it, at the true-peak ceiling
        unmeasured, // too short for the integrated loudness: kept
        silent,     // kept
    };
    outcome_type outcome;
    double gain_db;
    double loudness; // after the gain, where there is one
};

// Integrated loudness needs one 400 ms block at least.
inline constexpr std::uint64_t shortest_measured_frames = 17640;

pack_level level_for(std::optional<double> loudness, std::uint64_t frames,
                     double true_peak, double target, double ceiling_db);
