/*
 * Finds the highest level that stereo audio reaches, between its samples as well as at them. The
 * constructor builds the interpolator once; both add() overloads then lay samples into history_ a
 * block at a time, and add_block() filters them and raises peak_. Each channel's last 11 samples
 * stay at the front of history_, so a peak that straddles two blocks or calls is still seen.
 */
#include "sound/true_peak.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

true_peak_meter::true_peak_meter()
{
    constexpr int length = 49, factor = 4, middle = (length - 1) / 2;
    for (int j = 0; j < length; ++j) {
        const int phase = j % factor;
        // Skipping this phase also avoids 0 / 0 at j = 24, where m is 0.
        if (phase == 0)
            continue; // a zero of the sinc, or its middle
        // For j = 23, the phase is 3, m is -0.25 and the tap's place is 11 - 5 = 6.
        const double m = static_cast<double>(j - middle) / factor;
        const double sinc =
            std::sin(std::numbers::pi * m) / (std::numbers::pi * m);
        const double hann =
            0.5 * (1 - std::cos(2 * std::numbers::pi * j / (length - 1)));
        // Kept last tap first, so that the newest sample meets it last.
        phases_[static_cast<std::size_t>(phase - 1)]
               [taps - 1 - static_cast<std::size_t>(j / factor)] =
                   static_cast<float>(sinc * hann);
    }
}

// Needs `frames` from 1 to `block`, with both channels' new samples already in place from index
// taps - 1 on.
ZAVRICK_FOR_EVERY_CPU void true_peak_meter::add_block(std::size_t frames)
{
    float most = 0;
    for (auto &x : history_) {
        // Each new point of the three phases at once, its 12 taps unrolled,
        // so that the points are computed side by side.
        for (std::size_t n = 0; n < frames; ++n) {
            // The window is x[n] to x[n + 11], its last the new sample n; for n = 1023 it ends at
            // 1034, the array's last element.
            const float *oldest = &x[n];
            float p1 = 0, p2 = 0, p3 = 0;
            for (std::size_t k = 0; k < taps; ++k) {
                p1 += phases_[0][k] * oldest[k];
                p2 += phases_[1][k] * oldest[k];
                p3 += phases_[2][k] * oldest[k];
            }
            most = std::max({most, std::abs(oldest[taps - 1]), std::abs(p1),
                             std::abs(p2), std::abs(p3)});
        }
        // Moves the last 11 samples to the front for the next block. After fewer than 11 new ones
        // the ranges overlap, which a forward copy to a lower place allows.
        std::copy(x.begin() + static_cast<std::ptrdiff_t>(frames),
                  x.begin() + static_cast<std::ptrdiff_t>(frames + taps - 1),
                  x.begin());
    }
    peak_ = std::max(peak_, static_cast<double>(most));
}

void true_peak_meter::add(const std::int16_t *samples, std::size_t frames)
{
    while (frames > 0) {
        const std::size_t here = std::min(frames, block);
        for (std::size_t i = 0; i < here; ++i) {
            history_[0][taps - 1 + i] = samples[2 * i] / 32768.0f;
            history_[1][taps - 1 + i] = samples[2 * i + 1] / 32768.0f;
        }
        add_block(here);
        samples += 2 * here;
        frames -= here;
    }
}

void true_peak_meter::add(const float *samples, std::size_t frames)
{
    while (frames > 0) {
        const std::size_t here = std::min(frames, block);
        for (std::size_t i = 0; i < here; ++i) {
            history_[0][taps - 1 + i] = samples[2 * i];
            history_[1][taps - 1 + i] = samples[2 * i + 1];
        }
        add_block(here);
        samples += 2 * here;
        frames -= here;
    }
}

// Starts at 1 for phase 0, which passes samples unchanged. A phase's worst case is samples all at
// the peak, each with its tap's sign, which gives the peak times the sum of magnitudes.
double true_peak_meter::most_over_sample_peak() const
{
    double most = 1;
    for (const auto &phase : phases_) {
        double sum = 0;
        for (const float tap : phase)
            sum += std::abs(tap);
        most = std::max(most, sum);
    }
    return most;
}
