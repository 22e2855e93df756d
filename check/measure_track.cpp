#include "check/measure_track.hpp"

#include <algorithm>
#include <cstdlib>

#include "sound/loudness.hpp"
#include "sound/true_peak.hpp"

namespace {

constexpr std::size_t chunk_frames = 16384;

// Reads up to `frames` frames from frame `first` of the track `in` into
// `samples`, through `bytes`; fewer where the file ends sooner.
outcome read_frames(const source &in, std::uint64_t first, std::size_t frames,
                    std::vector<std::int16_t> &samples,
                    std::vector<unsigned char> &bytes)
{
    bytes.resize(4 * frames);
    const auto got =
        read_at(in, track_header_size + 4 * first, bytes.data(), bytes.size());
    if (!got)
        return got.error();
    samples.resize(got.value() / 4 * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return {};
}

// What is measured as the samples go by.
struct running_measures {
    loudness_meter loudness;
    true_peak_meter true_peak;
    int peak = 0;
    std::uint64_t clipped_runs = 0;
    int run[2] = {0, 0}; // full-scale samples in a row, by channel
    std::optional<std::uint64_t> first_sound{};
    std::uint64_t frames = 0;

    ZAVRICK_FOR_EVERY_CPU void add(const std::int16_t *samples,
                                   std::size_t count)
    {
        loudness.add(samples, count);
        true_peak.add(samples, count);
        int most = 0;
        for (std::size_t i = 0; i < 2 * count; ++i)
            most = std::max(most, std::abs(int{samples[i]}));
        peak = std::max(peak, most);
        // Only samples at full scale, and the silence until the first
        // sound, are looked at one by one.
        if (most >= 32767) {
            for (std::size_t channel = 0; channel < 2; ++channel) {
                int in_a_row = run[channel];
                for (std::size_t i = channel; i < 2 * count; i += 2) {
                    if (std::abs(int{samples[i]}) < 32767)
                        in_a_row = 0;
                    else if (++in_a_row == clipped_run)
                        ++clipped_runs;
                }
                run[channel] = in_a_row;
            }
        } else {
            run[0] = run[1] = 0;
        }
        for (std::size_t i = 0; !first_sound && i < 2 * count; ++i) {
            if (std::abs(int{samples[i]}) > silence_level)
                first_sound = frames + i / 2;
        }
        frames += count;
    }
};

} // namespace

result<track_measures> measure_track(const source &in)
{
    const auto shape = check_track_file(in);
    if (!shape)
        return shape.error();
    track_measures measured{.shape = shape.value()};
    if (measured.shape.problems & no_magic)
        return measured;
    const std::uint64_t frames = measured.shape.frames;
    running_measures running;
    std::vector<std::int16_t> samples;
    std::vector<unsigned char> bytes;
    for (std::uint64_t at = 0; at < frames; at += chunk_frames) {
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(chunk_frames, frames - at));
        if (const auto read = read_frames(in, at, count, samples, bytes); !read)
            return read.error();
        if (samples.empty())
            break;
        running.add(samples.data(), samples.size() / 2);
    }
    measured.peak = running.peak;
    measured.clipped_runs = running.clipped_runs;
    measured.loudness = running.loudness.integrated();
    measured.true_peak = running.true_peak.peak();
    measured.leading_silence = running.first_sound.value_or(frames);

    const std::uint64_t loop = measured.shape.loop_point;
    if (frames == 0 || loop >= frames)
        return measured;
    const std::uint64_t before_start =
        frames > picture_frames ? frames - picture_frames : 0;
    if (const auto read = read_frames(
            in, before_start, static_cast<std::size_t>(frames - before_start),
            measured.before_seam, bytes);
        !read)
        return read.error();
    if (const auto read =
            read_frames(in, loop,
                        static_cast<std::size_t>(std::min<std::uint64_t>(
                            picture_frames, frames - loop)),
                        measured.after_seam, bytes);
        !read)
        return read.error();
    measured.seam = judge_seam(measured.before_seam, measured.after_seam);
    return measured;
}
