// The true peak of 16-bit stereo audio, as ITU-R BS.1770-4's Annex 2
// measures it: the largest magnitude of the samples and of the signal
// between them, found by oversampling four times through a 49-tap
// interpolator (a sinc in a Hann window, 12 taps for each new phase).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class true_peak_meter {
  public:
    true_peak_meter();

    // Takes `frames` frames of interleaved left and right samples.
    void add(const std::int16_t *samples, std::size_t frames);
    // Likewise, as fractions of full scale, each a finite number.
    void add(const float *samples, std::size_t frames);

    // As a fraction of full scale; 0 for silence.
    double peak() const { return peak_; }

    // The most that the true peak can be over the samples' own peak: the
    // largest sum of the magnitudes of one phase's taps. A gain under
    // which the samples' peak times this stays below a ceiling never
    // takes the true peak past it.
    double most_over_sample_peak() const;

  private:
    static constexpr std::size_t taps = 12;
    static constexpr std::size_t block = 1024;
    // The taps of phases 1, 2 and 3, the oldest sample's first; phase 0 is
    // the sample itself.
    std::array<std::array<float, taps>, 3> phases_{};
    // Each channel's last taps - 1 samples, then a block of new ones.
    std::array<std::array<float, taps - 1 + block>, 2> history_{};
    double peak_ = 0;

    void add_block(std::size_t frames);
};
