/*
 * Carries one decoder run from start to verdict. start_decoder() launches the child with its error
 * output going to a temporary file and its sound to a pipe; plan_decoded() reads the head of that
 * pipe. The run is then closed either by finish_decoder() or, after a failure, by explained(),
 * which may finish the child itself.
 */
#include "pack/decode.hpp"

using failure = track_failure;

result<decode, failure> start_decoder(const pack_setup &setup,
                                      track_input input,
                                      const std::string &path, decoded_as as)
{
    auto words = open_temporary(setup.temporary_folder);
    if (!words)
        return failure{
            .kind = failure::io, .input = input, .io_failure = words.error()};
    auto started = child::start(setup.ffmpeg, decoder_arguments(path, as),
                                words.value().get());
    if (!started)
        return failure{.kind = failure::cannot_start,
                       .input = input,
                       .errno_value = started.error().errno_value,
                       .system_says = started.error().system_says};
    decode run{input, std::move(words.value()), std::move(started.value())};
    // `out` borrows the descriptor that the child object owns, and the characters of `path`.
    // Moving `run` keeps the descriptor's number, but finish() closes it, so nothing can be read
    // from `out` afterwards.
    run.out = source{run.process->output().get(), path.c_str(), source::named,
                     file_facts{file_kind::pipe, 0, {}}};
    return run;
}

result<std::optional<short_decode>, failure>
finish_decoder(decode &run, std::optional<std::uint64_t> decoded_frames)
{
    // The child is finished first, so that its last words are in the file when it is read.
    const process_ending ended = run.process->finish();
    const decoder_words words = read_decoder_words(run.words.get());
    if (ended.how != process_ending::exited || ended.code != 0)
        return failure{.kind = failure::decoder_failed,
                       .input = run.input,
                       .ending = ended,
                       .decoder_says = words.reason};
    if (!decoded_frames)
        return std::optional<short_decode>{};
    // Multiplied before dividing to keep the milliseconds: 441000 frames give 10000 ms, and 44099
    // give 999. Only a shortfall greater than the tolerance is told, and a longer output is never
    // remarked on.
    const std::uint64_t decoded_ms = *decoded_frames * 1000 / 44100;
    const auto declared = words.declared_ms;
    if (declared && *declared > decoded_ms + short_decode_tolerance_ms)
        return std::optional{short_decode{run.input, decoded_ms, *declared}};
    return std::optional<short_decode>{};
}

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

failure explained(decode &run, failure why)
{
    // Only a bad header or a failure other than in writing can be the mark of a decoder that
    // stopped early. Other failures return with the child not yet finished, which is left to its
    // destructor.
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
