#include "pack/make_track.hpp"

#include <limits>

#include "io/little_endian.hpp"
#include "pack/child.hpp"
#include "pack/cleanup.hpp"
#include "pack/part_file.hpp"
#include "sound/seam.hpp"
#include "track/copy_stream.hpp"
#include "track/spool.hpp"
#include "track/track_writer.hpp"
#include "wav/samples.hpp"

namespace {

using failure = track_failure;

// A decoder's run: its child, the file its words go to, and its output,
// named by the path it decodes, which the caller keeps.
struct decode {
    track_input input;
    unique_fd words;
    std::optional<child> process;
    source out{-1, nullptr, source::named};
};

result<decode, failure> start_decoder(const pack_setup &setup,
                                      track_input input,
                                      const std::string &path)
{
    auto words = open_temporary(setup.temporary_folder);
    if (!words)
        return failure{
            .kind = failure::io, .input = input, .io_failure = words.error()};
    auto started = child::start(setup.ffmpeg, decoder_arguments(path),
                                words.value().get());
    if (!started)
        return failure{.kind = failure::cannot_start,
                       .input = input,
                       .errno_value = started.error().errno_value,
                       .system_says = started.error().system_says};
    decode run{input, std::move(words.value()), std::move(started.value())};
    run.out = source{run.process->output().get(), path.c_str(), source::named,
                     file_facts{file_kind::pipe, 0, {}}};
    return run;
}

// Ends the decoder of `run`, once its output is read to the end: its
// failure, or a warning where its `decoded_frames`, where they count, fell
// short of what its input declares.
result<std::optional<short_decode>, failure>
finish_decoder(decode &run, std::optional<std::uint64_t> decoded_frames)
{
    const process_ending ended = run.process->finish();
    const decoder_words words = read_decoder_words(run.words.get());
    if (ended.how != process_ending::exited || ended.code != 0)
        return failure{.kind = failure::decoder_failed,
                       .input = run.input,
                       .ending = ended,
                       .decoder_says = words.reason};
    if (!decoded_frames)
        return std::optional<short_decode>{};
    const std::uint64_t decoded_ms = *decoded_frames * 1000 / 44100;
    const auto declared = words.declared_ms;
    if (declared && *declared > decoded_ms + short_decode_tolerance_ms)
        return std::optional{short_decode{run.input, decoded_ms, *declared}};
    return std::optional<short_decode>{};
}

// The header of a decoder's output, checked and planned.
result<sample_plan, failure> plan_decoded(decode &run)
{
    const auto size = check_wav_header(run.out);
    if (!size)
        return failure{.kind = failure::not_cd_audio,
                       .input = run.input,
                       .header = size.error()};
    const auto plan = plan_samples(run.out, size.value());
    if (!plan)
        return failure{.kind = failure::io,
                       .input = run.input,
                       .io_failure = plan.error()};
    return plan.value();
}

// A decoder's failure explains best an output that it cut short, or one
// that is no WAVE stream: it is reported instead, where the decoder failed.
// A failed write is the track's own.
failure explained(decode &run, failure why)
{
    if (why.kind != failure::not_cd_audio &&
        (why.kind != failure::io || why.io_failure.way == io_error::writing))
        return why;
    const process_ending ended = run.process->finish();
    if (ended.how == process_ending::exited && ended.code == 0)
        return why;
    return failure{.kind = failure::decoder_failed,
                   .input = run.input,
                   .ending = ended,
                   .decoder_says = read_decoder_words(run.words.get()).reason};
}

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

// Writes the track into `part`: the source's samples after the intro's,
// the loop point `made` says, measured by `meter` as they go by; then
// judges it as a player would.
result<track_shape, failure>
write_into(part_file &part, const track_job &job, const track_made &made,
           decode &main, const std::optional<decoded_intro> &intro,
           track_meter &meter)
{
    auto plan = plan_decoded(main);
    if (!plan)
        return explained(main, plan.error());
    // A source cut: its frames before the start read and dropped; so many
    // after it, and the rest read and dropped too, so that the decoder can
    // finish.
    if (job.start_frames > 0) {
        if (const auto skipped =
                skip_stream(main.out, job.start_frames * frame_size);
            !skipped)
            return explained(main, failure{.kind = failure::io,
                                           .io_failure = skipped.error()});
    }
    if (job.end_frames)
        plan.value().length = (*job.end_frames - job.start_frames) * frame_size;
    const sink out{part.fd(), job.track.c_str(), file_kind::regular, &meter};
    const track_part main_part{main.out, plan.value()};
    std::optional<track_part> intro_part;
    if (intro)
        intro_part = track_part{intro->file.in, intro->file.plan};
    // A part file is new: it starts empty at 0.
    const auto written = write_track(
        out, write_start{0, 0}, static_cast<std::int32_t>(made.loop_point),
        intro_part ? &*intro_part : nullptr, main_part);
    if (!written)
        return explained(
            main, failure{.kind = failure::io, .io_failure = written.error()});
    if (job.end_frames) {
        // What the source holds after the end, for the loop finder to match.
        if (job.choice == loop_choice::nearby) {
            std::vector<unsigned char> after(4 * seam_context_frames);
            const auto got = read_full(main.out, after.data(), after.size());
            if (got)
                meter.take_after_end(after.data(), got.value());
        }
        if (const auto dropped = discard_stream(main.out); !dropped)
            return explained(main, failure{.kind = failure::io,
                                           .io_failure = dropped.error()});
    }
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

} // namespace

result<track_made, track_failure> make_track(const pack_setup &setup,
                                             const track_job &job)
{
    // The source's decoder starts first: it gets going while the intro is
    // decoded, and waits on its full pipe until then.
    auto run = start_decoder(setup, track_input::source, job.source);
    if (!run)
        return run.error();
    decode &main = run.value();
    track_made made{};
    std::optional<decoded_intro> intro;
    if (job.intro) {
        auto decoded = decode_intro(setup, *job.intro);
        if (!decoded)
            return decoded.error();
        intro = std::move(decoded.value());
        made.intro_frames = intro->file.plan.length.value_or(0) / frame_size;
        if (intro->warning)
            made.warnings.push_back(*intro->warning);
    }
    const std::uint64_t loop =
        std::uint64_t{job.loop} - job.start_frames + made.intro_frames;
    if (loop > std::numeric_limits<std::uint32_t>::max())
        return failure{.kind = failure::loop_too_large};
    made.loop_point = static_cast<std::uint32_t>(loop);

    auto part = part_file::make_beside(job.track);
    if (!part)
        return failure{.kind = failure::io, .io_failure = part.error()};
    track_meter meter(meter_kind::what_warns, audio_kept::none, job.choice);
    const auto written =
        write_into(part.value(), job, made, main, intro, meter);
    if (!written)
        return written.error();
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
    if (written.value().problems != 0)
        return failure{.kind = failure::bad_track, .shape = written.value()};
    made.frames = written.value().frames;
    made.measures = meter.finish(written.value());
    if (const auto chosen = made.measures.shape.loop_point;
        chosen != made.loop_point) {
        const auto loop_field = store_le32(chosen);
        const sink out{part.value().fd(), job.track.c_str(),
                       file_kind::regular};
        if (const auto rewritten =
                write_at(out, 4, loop_field.data(), loop_field.size());
            !rewritten)
            return failure{.kind = failure::io,
                           .io_failure = rewritten.error()};
        made.loop_moved = std::int64_t{chosen} - made.loop_point;
        made.loop_point = chosen;
    }
    if (const auto placed = part.value().put_in_place(job.track); !placed)
        return failure{.kind = failure::io, .io_failure = placed.error()};
    return made;
}
