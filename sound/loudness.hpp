// The integrated loudness of 16-bit stereo audio at 44.1 kHz, as ITU-R
// BS.1770-4 and EBU R128 define it: K-weighted, in 400 ms blocks that
// overlap by 300 ms, gated at -70 LUFS and at 10 LU below the mean of the
// blocks above that. The blocks are kept in a histogram of 0.01 LU steps,
// with their energies summed, so that memory does not grow with the
// length; only a block within 0.01 LU of the relative gate can be judged
// on the wrong side of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class loudness_meter {
  public:
    loudness_meter();

    // Takes `frames` frames of interleaved left and right samples.
    void add(const std::int16_t *samples, std::size_t frames);
    // Likewise, as fractions of full scale.
    void add(const float *samples, std::size_t frames);

    // In LUFS; nothing when no block is louder than the absolute gate
    // (silence). Audio shorter than a block (400 ms) is measured whole, as
    // one block.
    std::optional<double> integrated() const;

  private:
    // One biquad section's coefficients, transposed direct form II.
    struct section {
        double b0, b1, b2, a1, a2;
    };
    section shelf_, high_pass_;
    // Each section's two states, for each channel: left then right.
    std::array<double, 8> state_{};
    // The energy of the last four 100 ms quarters of a block, and of the
    // quarter being summed.
    std::array<double, 4> quarters_{};
    std::size_t quarters_done_ = 0;
    double quarter_ = 0;
    std::size_t quarter_frames_ = 0;
    // The blocks above the absolute gate, by loudness in 0.01 LU steps.
    struct bin {
        std::uint32_t blocks = 0;
        double energy = 0;
    };
    std::vector<bin> bins_;

    template <typename Sample>
    void add_samples(const Sample *samples, std::size_t frames);
    void end_quarter();
    std::optional<double> shorter_than_a_block() const;
};
