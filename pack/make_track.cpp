#include "pack/make_track.hpp"

#include <limits>

#include "io/little_endian.hpp"
#include "pack/cleanup.hpp"
#include "pack/decode.hpp"
#include "pack/leveled.hpp"
#include "pack/part_file.hpp"
#include "sound/seam.hpp"
#include "track/copy_stream.hpp"
#include "track/spool.hpp"
#include "track/track_writer.hpp"
#include "wav/samples.hpp"

namespace {

using failure = track_failure;
using outcome_or_failure = result<void, failure>;

// The intro, decoded whole into an unnamed temporary file, so that its
// length is known before the track's loop point is written.
struct decoded_intro {
    spooled_input file;
    std::optional<short_decode> warning;
};

result<decoded_intro, failure> decode_intro(const pack_setup &setup,
                                            const std::string &path)
{
    auto run = start_decoder(setup, track_input::intro, path);
    if (!run)
        return run.error();
    decode &intro = run.value();
    const auto plan = plan_decoded(intro);
    if (!plan)
        return explained(intro, plan.error());
    auto spooled =
        spool_to_file(intro.out, plan.value(), setup.temporary_folder);
    if (!spooled)
        return explained(intro, failure{.kind = failure::io,
                                        .input = track_input::intro,
                                        .io_failure = spooled.error()});
    const std::uint64_t frames =
        spooled.value().plan.length.value_or(0) / frame_size;
    auto ended = finish_decoder(intro, frames);
    if (!ended)
        return ended.error();
    return decoded_intro{std::move(spooled.value()), ended.value()};
}

// The source's samples as the track takes them, from a decoder's WAVE
// stream: the frames before start= read and dropped, and no more than
// reach end=.
result<sample_plan, failure> cut_source(decode &main, const track_job &job)
{
    auto plan = plan_decoded(main);
    if (!plan)
        return explained(main, plan.error());
    if (job.start_frames > 0) {
        if (const auto skipped =
                skip_stream(main.out, job.start_frames * frame_size);
            !skipped)
            return explained(main, failure{.kind = failure::io,
                                           .io_failure = skipped.error()});
    }
    if (job.end_frames)
        plan.value().length = (*job.end_frames - job.start_frames) * frame_size;
    return plan.value();
}

// What comes after end= in a source cut there: its first frames kept for
// the loop finder to match, where it looks, and the rest read and dropped,
// so that the decoder can finish.
outcome drop_after_end(decode &main, const track_job &job, track_meter &meter)
{
    if (job.choice == loop_choice::nearby) {
        std::vector<unsigned char> after(frame_size * seam_context_frames);
        const auto got = read_full(main.out, after.data(), after.size());
        if (got)
            meter.take_after_end(after.data(), got.value());
    }
    return discard_stream(main.out);
}

// Writes the track into `part`, from `intro` and `main`: the loop point
// `made` says, the samples measured by `meter` as they go by; then judges
// it as a player would.
result<track_shape, failure>
write_into(part_file &part, const track_job &job, const track_made &made,
           const track_part *intro, const track_part &main, track_meter &meter)
{
    const sink out{part.fd(), job.track.c_str(), file_kind::regular, &meter};
    // A part file is new: it starts empty at 0.
    const auto written =
        write_track(out, write_start{0, 0},
                    static_cast<std::int32_t>(made.loop_point), intro, main);
    if (!written)
        return failure{.kind = failure::io, .io_failure = written.error()};
    const auto facts = examine(part.fd());
    if (!facts)
        return failure{
            .kind = failure::io,
            .io_failure =
                io_error{io_error::reading, job.track.c_str(), facts.error()}};
    const source written_track{part.fd(), job.track.c_str(), source::named,
                               facts.value()};
    const auto shape = check_track_file(written_track);
    if (!shape)
        return failure{.kind = failure::io, .io_failure = shape.error()};
    return shape.value();
}

// The track's loop point, as `job` counts it from the source's start, in
// the track that `made` holds the intro of.
outcome_or_failure place_loop(const track_job &job, track_made &made)
{
    const std::uint64_t loop =
        std::uint64_t{job.loop} - job.start_frames + made.intro_frames;
    if (loop > std::numeric_limits<std::uint32_t>::max())
        return failure{.kind = failure::loop_too_large};
    made.loop_point = static_cast<std::uint32_t>(loop);
    return {};
}

// Writes a track whose samples are copied from the decoders as they come,
// bit for bit.
result<track_shape, failure> write_copied(const pack_setup &setup,
                                          const track_job &job,
                                          track_made &made, part_file &part,
                                          track_meter &meter)
{
    // The source's decoder starts first: it gets going while the intro is
    // decoded, and waits on its full pipe until then.
    auto run = start_decoder(setup, track_input::source, job.source);
    if (!run)
        return run.error();
    decode &main = run.value();
    std::optional<decoded_intro> intro;
    std::optional<track_part> intro_part;
    if (job.intro) {
        auto decoded = decode_intro(setup, *job.intro);
        if (!decoded)
            return decoded.error();
        intro = std::move(decoded.value());
        made.intro_frames = intro->file.plan.length.value_or(0) / frame_size;
        if (intro->warning)
            made.warnings.push_back(*intro->warning);
        intro_part = track_part{intro->file.in, intro->file.plan};
    }
    if (const auto placed = place_loop(job, made); !placed)
        return placed.error();
    const auto plan = cut_source(main, job);
    if (!plan)
        return plan.error();
    auto written =
        write_into(part, job, made, intro_part ? &*intro_part : nullptr,
                   track_part{main.out, plan.value()}, meter);
    if (!written)
        return explained(main, written.error());
    if (job.end_frames) {
        if (const auto dropped = drop_after_end(main, job, meter); !dropped)
            return explained(main, failure{.kind = failure::io,
                                           .io_failure = dropped.error()});
    }
    // A source cut at its loop's end decodes to less than it declares, as
    // it should: its length is not judged.
    auto ended = finish_decoder(
        main, job.end_frames ? std::nullopt
                             : std::optional<std::uint64_t>{
                                   written.value().frames - made.intro_frames});
    if (!ended)
        return ended.error();
    if (ended.value())
        made.warnings.push_back(*ended.value());
    return written;
}

// Writes a track whose level changes, from its samples decoded whole and
// brought to 16 bits.
result<track_shape, failure> write_leveled(const pack_setup &setup,
                                           const track_job &job,
                                           track_made &made, part_file &part,
                                           track_meter &meter)
{
    auto decoded = decode_leveled(setup, job);
    if (!decoded)
        return decoded.error();
    leveled_track &track = decoded.value();
    made.intro_frames = track.intro_frames;
    made.warnings = std::move(track.warnings);
    made.level = track.level;
    made.clipped = track.clipped;
    if (const auto placed = place_loop(job, made); !placed)
        return placed.error();
    if (!track.after_end.empty())
        meter.take_after_end(track.after_end.data(), track.after_end.size());
    return write_into(part, job, made, nullptr,
                      track_part{track.samples.in, track.samples.plan}, meter);
}

// Writes the loop point that the track's measures chose, where it is
// another than the one written.
outcome_or_failure move_loop(part_file &part, const track_job &job,
                             track_made &made)
{
    const auto chosen = made.measures.shape.loop_point;
    if (chosen == made.loop_point)
        return {};
    const auto loop_field = store_le32(chosen);
    const sink out{part.fd(), job.track.c_str(), file_kind::regular};
    if (const auto rewritten =
            write_at(out, 4, loop_field.data(), loop_field.size());
        !rewritten)
        return failure{.kind = failure::io, .io_failure = rewritten.error()};
    made.loop_moved = std::int64_t{chosen} - made.loop_point;
    made.loop_point = chosen;
    return {};
}

} // namespace

result<track_made, track_failure> make_track(const pack_setup &setup,
                                             const track_job &job)
{
    auto part = part_file::make_beside(job.track);
    if (!part)
        return failure{.kind = failure::io, .io_failure = part.error()};
    track_made made{};
    track_meter meter(meter_kind::what_warns, audio_kept::none, job.choice);
    const auto written =
        changes_level(setup, job)
            ? write_leveled(setup, job, made, part.value(), meter)
            : write_copied(setup, job, made, part.value(), meter);
    if (!written)
        return written.error();
    if (written.value().problems != 0)
        return failure{.kind = failure::bad_track, .shape = written.value()};
    made.frames = written.value().frames;
    made.measures = meter.finish(written.value());
    if (const auto moved = move_loop(part.value(), job, made); !moved)
        return moved.error();
    if (const auto placed = part.value().put_in_place(job.track); !placed)
        return failure{.kind = failure::io, .io_failure = placed.error()};
    return made;
}
