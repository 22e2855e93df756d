/*
 * Estimates the peak between samples by interpolating stereo audio to four times its rate. The
 * constructor builds the filters, add feeds samples in blocks behind the tail of the previous
 * ones, and add_block filters them and raises peak_. The tail stays in history_ between calls, so
 * audio has to arrive in order, but may be split anywhere.
 */
#include "pack/true_peak.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

true_peak_meter::true_peak_meter()
{
    constexpr int length = 49, factor = 4, middle = (length - 1) / 2;
    for (int j = 0; j < length; ++j) {
        const int phase = j % factor;
        // Also keeps the middle, j = 24, from dividing zero by zero. The other phases fill taps 0
        // to 11 of three filters: j = 25 goes to phases_[0][6], with a sinc of about 0.90.
        if (phase == 0)
            continue; // a zero of the sinc, or its middle
        const double m = static_cast<double>(j - middle) / factor;
        const double sinc =
            std::sin(std::numbers::pi * m) / (std::numbers::pi * m);
        const double hann =
            0.5 * (1 - std::cos(2 * std::numbers::pi * j / (length - 1)));
        phases_[static_cast<std::size_t>(phase - 1)]
               [static_cast<std::size_t>(j / factor)] =
                   static_cast<float>(sinc * hann);
    }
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

void true_peak_meter::add_block(std::size_t frames)
{
    float most = 0;
    for (auto &x : history_) {
        // The samples themselves stand for the fourth phase, which has no filter.
        for (std::size_t n = 0; n < frames; ++n)
            most = std::max(most, std::abs(x[taps - 1 + n]));
        for (const auto &h : phases_) {
            // Written tap by tap over the whole block, so that it is
            // vectorized; past `frames` it is stale, and not looked at.
            float y[block] = {};
            for (std::size_t k = 0; k < taps; ++k) {
                for (std::size_t n = 0; n < block; ++n)
                    y[n] += h[k] * x[n + taps - 1 - k];
            }
            for (std::size_t n = 0; n < frames; ++n)
                most = std::max(most, std::abs(y[n]));
        }
        // Keeps the last taps - 1 samples for the next block. With a short block the ranges
        // overlap, which a forward copy to a lower place allows; frames is above 0 here.
        std::copy(x.begin() + static_cast<std::ptrdiff_t>(frames),
                  x.begin() + static_cast<std::ptrdiff_t>(frames + taps - 1),
                  x.begin());
    }
    peak_ = std::max(peak_, static_cast<double>(most));
}
