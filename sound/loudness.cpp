/*
 * Turns a stream of stereo samples into one gated loudness figure. Each add() filters its samples
 * and sums their squares into the open quarter; end_quarter() joins a finished quarter with the
 * three before it, once there are three, into a block filed in the histogram. integrated() only
 * reads these sums, so it can be asked midway and adding can go on. The filter states and the open
 * quarter carry over between calls, so the way the audio is cut into calls does not move the block
 * borders.
 */
#include "sound/loudness.hpp"

#include <cmath>
#include <numbers>

namespace {

constexpr double rate = 44100;
constexpr std::size_t quarter_frames = 4410; // 100 ms
constexpr double lowest = -70;               // the absolute gate, LUFS
constexpr double highest = 6;                // above any block of 16 bits
constexpr double steps_per_lu = 100;
constexpr std::size_t bin_count =
    static_cast<std::size_t>((highest - lowest) * steps_per_lu);

// Takes the mean square summed over both channels: an energy of 1 gives -0.691, and a tenth of
// that gives 10 less, -10.691.
double loudness_of(double energy)
{
    return -0.691 + 10 * std::log10(energy);
}

} // namespace

loudness_meter::loudness_meter() : bins_(bin_count)
{
    // The K-weighting's two stages, made for the sample rate from their
    // analogue forms by the bilinear transform, as BS.1770's are.
    {
        const double f0 = 1681.974450955533, gain_db = 3.999843853973347,
                     q = 0.7071752369554196;
        const double k = std::tan(std::numbers::pi * f0 / rate);
        const double vh = std::pow(10, gain_db / 20);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1 + k / q + k * k;
        // Dividing by a0 makes the leading denominator term 1, which the filter loop takes for
        // granted. The gain comes to 1 at 0 Hz and to vh, about 1.585, at half the sample rate.
        shelf_ = section{(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0,
                         (vh - vb * k / q + k * k) / a0, 2 * (k * k - 1) / a0,
                         (1 - k / q + k * k) / a0};
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(std::numbers::pi * f0 / rate);
        const double a0 = 1 + k / q + k * k;
        // The numerator sums to zero, so a constant offset in the audio adds nothing once the
        // filter has settled.
        high_pass_ =
            section{1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    }
}

namespace {

// Both channels at once: left in the first lane, right in the second.
typedef double pair __attribute__((vector_size(16)));

// The same five numbers as loudness_meter::section, which is private and so cannot be named by the
// functions here.
struct coefficients {
    double b0, b1, b2, a1, a2;
};

// Runs `frames` frames through both sections, from the states `s`, which
// it leaves as they end; returns the sum of the squares of what comes out.
// A sample as a fraction of full scale.
inline double scaled(std::int16_t sample)
{
    // -32768 becomes exactly -1, and 32767 falls just short of 1.
    return sample / 32768.0;
}
inline double scaled(float sample)
{
    return sample;
}

template <typename Sample>
[[gnu::always_inline]] inline double
energy_through(const coefficients &a, const coefficients &b, pair (&s)[4],
               const Sample *samples, std::size_t frames)
{
    // Worked on as local copies and written back after the loop, so that the next call goes on
    // where this one stopped.
    pair s1 = s[0], s2 = s[1], s3 = s[2], s4 = s[3];
    pair energy = {0, 0};
    for (std::size_t i = 0; i < frames; ++i) {
        const pair x = pair{scaled(samples[2 * i]), scaled(samples[2 * i + 1])};
        const pair y = a.b0 * x + s1;
        // s1 must take the old s2 before the next line replaces it, or the section would lose a
        // frame of delay. The same holds for s3 and s4.
        s1 = a.b1 * x - a.a1 * y + s2;
        s2 = a.b2 * x - a.a2 * y;
        const pair z = b.b0 * y + s3;
        s3 = b.b1 * y - b.a1 * z + s4;
        s4 = b.b2 * y - b.a2 * z;
        energy += z * z;
    }
    s[0] = s1;
    s[1] = s2;
    s[2] = s3;
    s[3] = s4;
    return energy[0] + energy[1];
}

ZAVRICK_FOR_EVERY_CPU double
filtered_energy(const coefficients &a, const coefficients &b, pair (&s)[4],
                const std::int16_t *samples, std::size_t frames)
{
    return energy_through(a, b, s, samples, frames);
}

ZAVRICK_FOR_EVERY_CPU double filtered_energy(const coefficients &a,
                                             const coefficients &b,
                                             pair (&s)[4], const float *samples,
                                             std::size_t frames)
{
    return energy_through(a, b, s, samples, frames);
}

} // namespace

void loudness_meter::add(const std::int16_t *samples, std::size_t frames)
{
    add_samples(samples, frames);
}

void loudness_meter::add(const float *samples, std::size_t frames)
{
    add_samples(samples, frames);
}

template <typename Sample>
void loudness_meter::add_samples(const Sample *samples, std::size_t frames)
{
    const coefficients a{shelf_.b0, shelf_.b1, shelf_.b2, shelf_.a1, shelf_.a2};
    const coefficients b{high_pass_.b0, high_pass_.b1, high_pass_.b2,
                         high_pass_.a1, high_pass_.a2};
    // state_ holds the left channel's four states and then the right's; here the two channels of
    // one state share a pair, and the loop at the end undoes this.
    pair states[4] = {{state_[0], state_[4]},
                      {state_[1], state_[5]},
                      {state_[2], state_[6]},
                      {state_[3], state_[7]}};
    while (frames > 0) {
        // Stops at the open quarter's end: with 400 frames already in it, 10000 more are taken as
        // 4010, 4410 and 1580.
        const std::size_t here =
            std::min(frames, quarter_frames - quarter_frames_);
        quarter_ += filtered_energy(a, b, states, samples, here);
        quarter_frames_ += here;
        samples += 2 * here;
        frames -= here;
        if (quarter_frames_ == quarter_frames)
            end_quarter();
    }
    for (std::size_t i = 0; i < 4; ++i) {
        state_[i] = states[i][0];
        state_[4 + i] = states[i][1];
    }
}

void loudness_meter::end_quarter()
{
    // A ring of four: the fifth quarter replaces the first, as 4 % 4 is 0. Which slot is the
    // oldest does not matter to the sum below.
    quarters_[quarters_done_++ % 4] = quarter_;
    quarter_ = 0;
    quarter_frames_ = 0;
    if (quarters_done_ < 4)
        return;
    const double energy =
        (quarters_[0] + quarters_[1] + quarters_[2] + quarters_[3]) /
        (4 * quarter_frames);
    if (energy <= 0)
        return;
    const double loudness = loudness_of(energy);
    if (loudness <= lowest)
        return;
    // -23 LUFS falls in bin (-23 + 70) * 100 = 4700, and anything from 6 LUFS up in the last,
    // 7599. The return above keeps the difference positive, as the cast to an unsigned type needs.
    const auto index =
        std::min(bin_count - 1,
                 static_cast<std::size_t>((loudness - lowest) * steps_per_lu));
    ++bins_[index].blocks;
    // The block's exact energy is summed, not its bin's nominal one, so the width of a step
    // affects which blocks pass the gate but not the mean of those that do.
    bins_[index].energy += energy;
}

std::optional<double> loudness_meter::shorter_than_a_block() const
{
    // Only where no block was ever whole: what came, taken as one block.
    if (quarters_done_ >= 4)
        return std::nullopt;
    // With fewer than four quarters done, they still lie in order from slot 0 and none has been
    // replaced. 10000 frames make two quarters and 1180 frames over, and the sum is divided by
    // 10000.
    double energy = quarter_;
    for (std::size_t i = 0; i < quarters_done_; ++i)
        energy += quarters_[i];
    const auto frames = quarters_done_ * quarter_frames + quarter_frames_;
    if (frames == 0 || energy <= 0)
        return std::nullopt;
    const double loudness = loudness_of(energy / static_cast<double>(frames));
    if (loudness <= lowest)
        return std::nullopt;
    return loudness;
}

std::optional<double> loudness_meter::integrated() const
{
    double energy = 0;
    std::uint64_t blocks = 0;
    for (const bin &b : bins_) {
        energy += b.energy;
        blocks += b.blocks;
    }
    if (blocks == 0)
        return shorter_than_a_block();
    // Energies are averaged, not decibels. A mean of -20 LUFS puts the gate at -30, bin 4000; a
    // mean of -65 puts it at -75, below the histogram, and the clamp to 0 then keeps every bin.
    const double relative_gate =
        loudness_of(energy / static_cast<double>(blocks)) - 10;
    // The bins from the one that holds the gate up.
    const auto first = static_cast<std::size_t>(
        std::max(0.0, (relative_gate - lowest) * steps_per_lu));
    energy = 0;
    blocks = 0;
    for (std::size_t i = first; i < bin_count; ++i) {
        energy += bins_[i].energy;
        blocks += bins_[i].blocks;
    }
    return loudness_of(energy / static_cast<double>(blocks));
}
