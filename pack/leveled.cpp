#include "pack/leveled.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "io/little_endian.hpp"
#include "pack/decode.hpp"
#include "sound/loudness.hpp"
#include "sound/seam.hpp"
#include "sound/true_peak.hpp"
#include "track/copy_stream.hpp"

namespace {

using failure = track_failure;

constexpr std::size_t chunk_frames = 16384;
constexpr std::size_t float_frame_size = 2 * sizeof(float);

// A file of frames in floating point, in this machine's own order.
struct float_file {
    unique_fd fd;
    const char *name;
    std::uint64_t frames = 0;

    source as_source() const
    {
        return source{fd.get(), name, source::named,
                      file_facts{file_kind::regular, frames * float_frame_size,
                                 std::nullopt}};
    }
    sink as_sink() const { return sink{fd.get(), name, file_kind::regular}; }
};

// The decoder's little-endian floats in `bytes`, `frames` of them, as
// numbers; one that is no finite number (which no decoder should give)
// is silence.
void to_floats(const unsigned char *bytes, std::size_t frames, float *out)
{
    for (std::size_t i = 0; i < 2 * frames; ++i) {
        const float value = std::bit_cast<float>(load_le32(bytes + 4 * i));
        out[i] = std::isfinite(value) ? value : 0.0f;
    }
}

// `count` samples as a track holds them, little-endian.
void to_track_bytes(const std::int16_t *samples, std::size_t count,
                    unsigned char *out)
{
    for (std::size_t i = 0; i < count; ++i) {
        const auto value = static_cast<std::uint16_t>(samples[i]);
        out[2 * i] = static_cast<unsigned char>(value & 0xFF);
        out[2 * i + 1] = static_cast<unsigned char>(value >> 8);
    }
}

// What the pack's loudness is chosen from: the loudness of the track as it
// will sound, its fades in it, and its samples' peak.
struct level_measure {
    loudness_meter loudness{};
    float sample_peak = 0;

    // Takes `count` frames of `samples`, frame `at` of a track of `total`,
    // which it fades as `change` says.
    void take(const level_change &change, std::uint64_t at, std::uint64_t total,
              float *samples, std::size_t count)
    {
        apply_fades(change, at, total, samples, count);
        loudness.add(samples, count);
        for (std::size_t i = 0; i < 2 * count; ++i)
            sample_peak = std::max(sample_peak, std::abs(samples[i]));
    }
};

// Reads the decoder's frames of `run` into `out`, up to `limit` of them
// (nothing: to the end of its output), and shows them to `measure`, where
// there is one, as they come; returns how many it took.
result<std::uint64_t, failure>
take_frames(decode &run, std::optional<std::uint64_t> limit, float_file &out,
            const level_change &change, level_measure *measure)
{
    std::vector<unsigned char> bytes(chunk_frames * float_frame_size);
    std::vector<float> frames(2 * chunk_frames);
    std::uint64_t taken = 0;
    while (!limit || taken < *limit) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(
                chunk_frames, limit ? *limit - taken : chunk_frames));
        const auto got =
            read_full(run.out, bytes.data(), wanted * float_frame_size);
        if (!got)
            return explained(run, failure{.kind = failure::io,
                                          .input = run.input,
                                          .io_failure = got.error()});
        const std::size_t whole = got.value() / float_frame_size;
        to_floats(bytes.data(), whole, frames.data());
        if (const auto written = write_all(out.as_sink(), frames.data(),
                                           whole * float_frame_size);
            !written)
            return failure{.kind = failure::io, .io_failure = written.error()};
        if (measure)
            measure->take(change, out.frames,
                          std::numeric_limits<std::uint64_t>::max(),
                          frames.data(), whole);
        taken += whole;
        out.frames += whole;
        if (got.value() < wanted * float_frame_size)
            break;
    }
    return taken;
}

// Calls `take(frames, count, at)` with each piece of `file`'s frames in
// order, from its start.
template <typename Take> outcome each_piece(const float_file &file, Take take)
{
    const source in = file.as_source();
    if (const auto rewound = seek(in, 0); !rewound)
        return rewound.error();
    std::vector<float> frames(2 * chunk_frames);
    for (std::uint64_t at = 0; at < file.frames;) {
        const std::size_t here = static_cast<std::size_t>(
            std::min<std::uint64_t>(chunk_frames, file.frames - at));
        const auto got = read_full(in, frames.data(), here * float_frame_size);
        if (!got)
            return got.error();
        if (got.value() != here * float_frame_size)
            return io_error{io_error::reading, file.name, 0,
                            io_error::got_shorter};
        if (const auto taken = take(frames.data(), here, at); !taken)
            return taken.error();
        at += here;
    }
    return outcome{};
}

// Decodes the input of `run` whole into `into`, as far as the job cuts it,
// measured by `measure` meanwhile, where there is one.
result<std::optional<short_decode>, failure>
decode_into(decode &run, const track_job &job, float_file &into,
            std::vector<float> &after_end, level_measure *measure)
{
    const bool cut = run.input == track_input::source;
    if (cut && job.start_frames > 0) {
        if (const auto skipped =
                skip_stream(run.out, job.start_frames * float_frame_size);
            !skipped)
            return explained(run, failure{.kind = failure::io,
                                          .input = run.input,
                                          .io_failure = skipped.error()});
    }
    std::optional<std::uint64_t> limit;
    if (cut && job.end_frames)
        limit = *job.end_frames - job.start_frames;
    const auto taken = take_frames(run, limit, into, job.level, measure);
    if (!taken)
        return taken.error();
    if (limit) {
        if (job.choice == loop_choice::nearby) {
            std::vector<unsigned char> bytes(seam_context_frames *
                                             float_frame_size);
            const auto got = read_full(run.out, bytes.data(), bytes.size());
            if (got) {
                after_end.resize(2 * (got.value() / float_frame_size));
                to_floats(bytes.data(), after_end.size() / 2, after_end.data());
            }
        }
        if (const auto dropped = discard_stream(run.out); !dropped)
            return explained(run, failure{.kind = failure::io,
                                          .input = run.input,
                                          .io_failure = dropped.error()});
    }
    // A source cut at its end decodes to less than it declares, as it
    // should: its length is not judged.
    return finish_decoder(run,
                          limit ? std::nullopt
                                : std::optional<std::uint64_t>{taken.value()});
}

// How the pack's loudness is reached: the track measured as it will
// sound, its fades in it, before any gain; by `early` as it was decoded,
// where it was (a track that fades out is measured once its end is
// known). Its true peak, the dearest measure, is taken only where the
// gain could take it past the ceiling, which the samples' own peak tells.
result<pack_level, failure> measure_for_level(const pack_setup &setup,
                                              const track_job &job,
                                              const float_file &frames,
                                              level_measure *early)
{
    level_measure late;
    if (!early) {
        const auto measured = each_piece(
            frames,
            [&](float *samples, std::size_t count,
                std::uint64_t at) -> outcome {
                late.take(job.level, at, frames.frames, samples, count);
                return outcome{};
            });
        if (!measured)
            return failure{.kind = failure::io, .io_failure = measured.error()};
    }
    const level_measure &measure = early ? *early : late;
    const auto integrated = measure.loudness.integrated();
    true_peak_meter peak;
    const pack_level at_most =
        level_for(integrated, frames.frames,
                  measure.sample_peak * peak.most_over_sample_peak(),
                  *setup.loudness, setup.true_peak_ceiling);
    if (at_most.outcome != pack_level::held)
        return at_most;
    const auto heard = each_piece(
        frames,
        [&](float *samples, std::size_t count, std::uint64_t at) -> outcome {
            apply_fades(job.level, at, frames.frames, samples, count);
            peak.add(samples, count);
            return outcome{};
        });
    if (!heard)
        return failure{.kind = failure::io, .io_failure = heard.error()};
    return level_for(integrated, frames.frames, peak.peak(), *setup.loudness,
                     setup.true_peak_ceiling);
}

} // namespace

bool changes_level(const pack_setup &setup, const track_job &job)
{
    return setup.loudness || !job.level.changes_nothing();
}

result<leveled_track, track_failure> decode_leveled(const pack_setup &setup,
                                                    const track_job &job)
{
    auto source_run = start_decoder(setup, track_input::source, job.source,
                                    decoded_as::float_frames);
    if (!source_run)
        return source_run.error();
    auto file = open_temporary(setup.temporary_folder);
    if (!file)
        return failure{.kind = failure::io, .io_failure = file.error()};
    float_file frames{std::move(file.value()), setup.temporary_folder};
    leveled_track made{};
    std::vector<float> after_end;
    // Measured as it is decoded, unless its fade-out, which needs its end,
    // is to be heard too.
    std::optional<level_measure> early;
    if (setup.loudness && job.level.fade_out_frames == 0)
        early.emplace();
    level_measure *const measure = early ? &*early : nullptr;
    if (job.intro) {
        auto intro_run = start_decoder(setup, track_input::intro, *job.intro,
                                       decoded_as::float_frames);
        if (!intro_run)
            return intro_run.error();
        const auto ended =
            decode_into(intro_run.value(), job, frames, after_end, measure);
        if (!ended)
            return ended.error();
        if (ended.value())
            made.warnings.push_back(*ended.value());
        made.intro_frames = frames.frames;
    }
    const auto ended =
        decode_into(source_run.value(), job, frames, after_end, measure);
    if (!ended)
        return ended.error();
    if (ended.value())
        made.warnings.push_back(*ended.value());
    if (job.level.fade_in_frames + job.level.fade_out_frames > frames.frames)
        return failure{.kind = failure::fades_too_long};

    level_change change = job.level;
    if (setup.loudness) {
        const auto level = measure_for_level(setup, job, frames, measure);
        if (!level)
            return level.error();
        made.level = level.value();
        change.gain_db += level.value().gain_db;
    }

    auto rendered = open_temporary(setup.temporary_folder);
    if (!rendered)
        return failure{.kind = failure::io, .io_failure = rendered.error()};
    const sink out{rendered.value().get(), setup.temporary_folder,
                   file_kind::regular};
    level_renderer renderer(change, frames.frames);
    std::vector<std::int16_t> samples(2 * chunk_frames);
    std::vector<unsigned char> bytes(chunk_frames * frame_size);
    const auto written = each_piece(
        frames, [&](float *in, std::size_t count, std::uint64_t) -> outcome {
            renderer.render(in, samples.data(), count);
            to_track_bytes(samples.data(), 2 * count, bytes.data());
            return write_all(out, bytes.data(), count * frame_size);
        });
    if (!written)
        return failure{.kind = failure::io, .io_failure = written.error()};
    made.clipped = renderer.clipped();
    if (!after_end.empty()) {
        // Only the gain: whatever fades out, the source goes on after it.
        level_renderer gained(level_change{.gain_db = change.gain_db},
                              std::numeric_limits<std::uint64_t>::max());
        std::vector<std::int16_t> after(after_end.size());
        gained.render(after_end.data(), after.data(), after.size() / 2);
        made.after_end.resize(after.size() * 2);
        to_track_bytes(after.data(), after.size(), made.after_end.data());
    }

    const std::uint64_t size = frames.frames * frame_size;
    const source in{rendered.value().get(), setup.temporary_folder,
                    source::named,
                    file_facts{file_kind::regular, size, std::nullopt}};
    if (const auto rewound = seek(in, 0); !rewound)
        return failure{.kind = failure::io, .io_failure = rewound.error()};
    const sample_plan plan{
        static_cast<std::uint32_t>(std::min<std::uint64_t>(
            size, std::numeric_limits<std::uint32_t>::max())),
        size};
    made.samples = spooled_input{std::move(rendered.value()), in, plan};
    return made;
}
