#include "sound/seam.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

constexpr std::size_t past_frames = seam_context_frames;
using coefficients = std::array<double, seam_order + 1>; // [0] unused

// One channel of the last frames of a side, oldest first, with silence
// before the `held` frames that the side has.
struct past_samples {
    std::array<double, past_frames> x{};
    std::size_t held = 0;
};

past_samples past_of(std::span<const std::int16_t> side, std::size_t channel)
{
    past_samples past;
    const std::size_t frames = side.size() / 2;
    past.held = std::min(frames, past_frames);
    for (std::size_t i = 0; i < past.held; ++i)
        past.x[past_frames - past.held + i] =
            side[2 * (frames - past.held + i) + channel];
    return past;
}

// The predictor x[t] ~ a[1] x[t-1] + ... + a[p] x[t-p] that fits the held
// frames of `past` best in the least squares, over every frame that has p
// before it (the covariance method, which fits a short past as well as a
// long one), of an order that they can bear: all 0 for none, or for
// silence.
coefficients predictor_of(const past_samples &past)
{
    const std::size_t order = std::min(seam_order, past.held / 3);
    const double *x = past.x.data() + past_frames - past.held;
    // The normal equations, phi a = psi, solved by Cholesky's method.
    double phi[seam_order][seam_order] = {}, psi[seam_order] = {};
    for (std::size_t t = order; t < past.held; ++t) {
        for (std::size_t i = 0; i < order; ++i) {
            psi[i] += x[t] * x[t - 1 - i];
            for (std::size_t j = 0; j <= i; ++j)
                phi[i][j] += x[t - 1 - i] * x[t - 1 - j];
        }
    }
    coefficients a{};
    double trace = 0;
    for (std::size_t i = 0; i < order; ++i)
        trace += phi[i][i];
    if (trace <= 0)
        return a;
    // A little added noise, 40 dB down, keeps the equations solvable on
    // pure tones, and the predictor from making much of what a lossy
    // codec changed.
    for (std::size_t i = 0; i < order; ++i)
        phi[i][i] += 1e-4 * trace;
    double lower[seam_order][seam_order] = {};
    for (std::size_t i = 0; i < order; ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            double sum = phi[i][j];
            for (std::size_t k = 0; k < j; ++k)
                sum -= lower[i][k] * lower[j][k];
            if (i == j) {
                if (sum <= 0)
                    return a;
                lower[i][i] = std::sqrt(sum);
            } else {
                lower[i][j] = sum / lower[j][j];
            }
        }
    }
    double y[seam_order];
    for (std::size_t i = 0; i < order; ++i) {
        double sum = psi[i];
        for (std::size_t k = 0; k < i; ++k)
            sum -= lower[i][k] * y[k];
        y[i] = sum / lower[i][i];
    }
    for (std::size_t i = order; i-- > 0;) {
        double sum = y[i];
        for (std::size_t k = i + 1; k < order; ++k)
            sum -= lower[k][i] * a[k + 1];
        a[i + 1] = sum / lower[i][i];
    }
    return a;
}

// The summed square error of predicting the first judged frames of
// `from_loop`, one channel's, from `past` and then from those frames
// themselves as they come.
double prediction_error(const past_samples &past,
                        std::span<const std::int16_t> from_loop,
                        std::size_t channel, std::size_t judged)
{
    const coefficients a = predictor_of(past);
    std::array<double, past_frames + seam_judged_frames> heard{};
    std::copy(past.x.begin(), past.x.end(), heard.begin());
    for (std::size_t t = 0; t < judged; ++t)
        heard[past_frames + t] = from_loop[2 * t + channel];
    double sum = 0;
    for (std::size_t t = past_frames; t < past_frames + judged; ++t) {
        double predicted = 0;
        for (std::size_t k = 1; k <= seam_order; ++k)
            predicted += a[k] * heard[t - k];
        const double error = heard[t] - predicted;
        sum += error * error;
    }
    return sum;
}

} // namespace

seam_judgement judge_seam(const seam_frames &frames)
{
    seam_judgement judged;
    const std::size_t judged_frames =
        std::min(frames.from_loop.size() / 2, seam_judged_frames);
    if (frames.end.size() < 2 || judged_frames == 0)
        return judged;
    for (std::size_t channel = 0; channel < 2; ++channel) {
        double heard = 0;
        for (std::size_t t = 0; t < judged_frames; ++t) {
            const double sample = frames.from_loop[2 * t + channel];
            heard += sample * sample;
        }
        const double floor = std::max(static_cast<double>(judged_frames) *
                                          click_floor * click_floor,
                                      heard * masked_error);
        const double after_end =
            prediction_error(past_of(frames.end, channel), frames.from_loop,
                             channel, judged_frames);
        const double after_past =
            prediction_error(past_of(frames.before_loop, channel),
                             frames.from_loop, channel, judged_frames);
        const double score = after_end / std::max(after_past, floor);
        if (channel == 0 || score > judged.score) {
            judged.score = score;
            judged.step = std::abs(frames.from_loop[channel] -
                                   frames.end[frames.end.size() - 2 + channel]);
            judged.clicks = score > click_score;
            judged.channel = channel;
        }
    }
    return judged;
}
