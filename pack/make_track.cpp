#include "pack/make_track.hpp"

#include <atomic>
#include <limits>

#include "pack/child.hpp"
#include "pack/cleanup.hpp"
#include "track/spool.hpp"
#include "track/track_writer.hpp"
#include "wav/samples.hpp"

namespace {

using failure = track_failure;

// A line of the decoder's words is kept to this many bytes.
constexpr std::size_t longest_line = 4096;

// A decoder's run: its child, the file its words go to, and its output,
// named by the path it decodes, which the caller keeps.
struct decode {
    track_input input;
    unique_fd words;
    std::optional<child> process;
    source out{-1, nullptr, source::named};
};

// What the decoder wrote on its error output, read to its end.
decoder_words words_of(const decode &run)
{
    decoder_words words;
    const source file{run.words.get(), "decoder's words", source::named};
    std::string line;
    char buffer[65536];
    for (std::uint64_t at = 0;;) {
        const auto got = read_at(file, at, buffer, sizeof buffer);
        if (!got || got.value() == 0)
            break;
        at += got.value();
        for (std::string_view rest(buffer, got.value()); !rest.empty();) {
            const auto end = rest.find('\n');
            const std::string_view piece = rest.substr(0, end);
            line.append(piece.substr(
                0,
                std::min(piece.size(),
                         longest_line - std::min(line.size(), longest_line))));
            if (end == std::string_view::npos)
                break;
            rest.remove_prefix(end + 1);
            if (line.ends_with('\r'))
                line.pop_back();
            words.take(line);
            line.clear();
        }
    }
    if (!line.empty())
        words.take(line);
    return words;
}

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
// failure, or a warning where it fell short of what its input declares.
result<std::optional<short_decode>, failure>
finish_decoder(decode &run, std::uint64_t decoded_frames)
{
    const process_ending ended = run.process->finish();
    const decoder_words words = words_of(run);
    if (ended.how != process_ending::exited || ended.code != 0)
        return failure{.kind = failure::decoder_failed,
                       .input = run.input,
                       .ending = ended,
                       .decoder_says = words.reason};
    const std::uint64_t decoded_ms = decoded_frames * 1000 / 44100;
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
                   .decoder_says = words_of(run).reason};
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

// A temporary file beside `track`, hidden, listed for the cleanup.
struct temporary_track {
    std::string path;
    unique_fd fd;

    ~temporary_track()
    {
        if (path.empty())
            return;
        fd = unique_fd();
        // A file's blocks may take long to free: the others go on meanwhile.
        remove_name(path.c_str());
        const auto held = hold_cleanup();
        remove_temporary_file(path);
    }
};

// The longest name that a folder takes, in bytes, on the systems the pack
// runs on.
constexpr std::size_t longest_name = 255;

// The first bytes of `name`, at most `most`, cut before a character, so
// that a hidden name fits where its track's own name does.
std::string name_within(std::string name, std::size_t most)
{
    if (name.size() <= most)
        return name;
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    name.resize(cut);
    return name;
}

result<unique_fd, io_error> create_temporary_track(const std::string &track,
                                                   temporary_track &made)
{
    static std::atomic<unsigned> made_so_far{0};
    const auto slash =
        track.find_last_of(backslash_separates_folders ? "/\\" : "/");
    const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    for (;;) {
        const std::string part = ".part" + std::to_string(made_so_far++);
        std::string path =
            track.substr(0, name_at) + "." +
            name_within(track.substr(name_at), longest_name - 1 - part.size()) +
            part;
        const auto held = hold_cleanup();
        auto created = create_new_file(path.c_str());
        if (!created && created.error().errno_value == EEXIST)
            continue;
        if (!created)
            return io_error{io_error::writing, track.c_str(),
                            created.error().errno_value};
        add_temporary_file(path);
        made.path = std::move(path);
        return std::move(created.value());
    }
}

} // namespace

std::vector<std::string> decoder_arguments(const std::string &path)
{
    // "file:" keeps a name that starts with "-", or holds a colon, from
    // being taken for an option or a protocol.
    return {"-nostdin", "-hide_banner", "-nostats",
            "-xerror",  "-v",           "level+info",
            "-i",       "file:" + path, "-map_metadata",
            "-1",       "-fflags",      "+bitexact",
            "-ar",      "44100",        "-ac",
            "2",        "-c:a",         "pcm_s16le",
            "-f",       "wav",          "-"};
}

void decoder_words::take(std::string_view line)
{
    // Each tag in brackets, then the words; a part's tag comes first.
    std::string_view level, rest = line;
    while (rest.starts_with('[')) {
        const auto close = rest.find("] ");
        if (close == std::string_view::npos)
            return;
        level = rest.substr(1, close - 1);
        rest.remove_prefix(close + 2);
    }
    if (level.empty())
        return;
    if (level == "info" && !declared_ms &&
        rest.find_first_not_of(' ') != std::string_view::npos &&
        rest.substr(rest.find_first_not_of(' ')).starts_with("Duration: "))
        declared_ms = declared_length_ms(rest);
    if (level == "error" || level == "fatal")
        reason = std::string(rest);
}

std::optional<std::uint64_t> declared_length_ms(std::string_view words)
{
    constexpr std::string_view label = "Duration: ";
    const auto at = words.find(label);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view time = words.substr(at + label.size());
    // HH:MM:SS.cc, as ffmpeg writes it.
    if (time.size() < 11 || time[2] != ':' || time[5] != ':' || time[8] != '.')
        return std::nullopt;
    std::uint64_t value[4];
    const std::size_t starts[4] = {0, 3, 6, 9};
    for (std::size_t i = 0; i < 4; ++i) {
        const char tens = time[starts[i]], ones = time[starts[i] + 1];
        if (tens < '0' || tens > '9' || ones < '0' || ones > '9')
            return std::nullopt;
        value[i] = static_cast<std::uint64_t>((tens - '0') * 10 + (ones - '0'));
    }
    return ((value[0] * 60 + value[1]) * 60 + value[2]) * 1000 + value[3] * 10;
}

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
    const std::uint64_t loop = std::uint64_t{job.loop} + made.intro_frames;
    if (loop > std::numeric_limits<std::uint32_t>::max())
        return failure{.kind = failure::loop_too_large};
    made.loop_point = static_cast<std::uint32_t>(loop);

    const auto plan = plan_decoded(main);
    if (!plan)
        return explained(main, plan.error());

    temporary_track temporary;
    auto created = create_temporary_track(job.track, temporary);
    if (!created)
        return failure{.kind = failure::io, .io_failure = created.error()};
    temporary.fd = std::move(created.value());
    const sink out{temporary.fd.get(), job.track.c_str(), file_kind::regular};
    const track_part main_part{main.out, plan.value()};
    std::optional<track_part> intro_part;
    if (intro)
        intro_part = track_part{intro->file.in, intro->file.plan};
    const auto written =
        write_track(out, static_cast<std::int32_t>(made.loop_point),
                    intro_part ? &*intro_part : nullptr, main_part);
    if (!written)
        return explained(
            main, failure{.kind = failure::io, .io_failure = written.error()});

    const auto facts = examine(temporary.fd.get());
    if (!facts)
        return failure{
            .kind = failure::io,
            .io_failure =
                io_error{io_error::reading, job.track.c_str(), facts.error()}};
    const std::uint64_t main_frames =
        (facts.value().size - track_header_size) / frame_size -
        made.intro_frames;
    auto ended = finish_decoder(main, main_frames);
    if (!ended)
        return ended.error();
    if (ended.value())
        made.warnings.push_back(*ended.value());

    const source written_track{temporary.fd.get(), job.track.c_str(),
                               source::named, facts.value()};
    const auto shape = check_track_file(written_track);
    if (!shape)
        return failure{.kind = failure::io, .io_failure = shape.error()};
    if (shape.value().problems != 0)
        return failure{.kind = failure::bad_track, .shape = shape.value()};
    made.frames = shape.value().frames;
    if (const auto flushed = flush_to_disk(out); !flushed)
        return failure{.kind = failure::io, .io_failure = flushed.error()};
    if (const auto closed =
            close_output(std::move(temporary.fd), job.track.c_str(),
                         file_kind::regular, signal_guard::none);
        !closed)
        return failure{.kind = failure::io, .io_failure = closed.error()};

    // Renamed under the cleanup's lock, which an interruption takes and
    // keeps: once it has come, no track replaces an old one, though its
    // decoder may have been cut short and still ended with status 0.
    const auto held = hold_cleanup();
    if (const auto replaced =
            replace_file(temporary.path.c_str(), job.track.c_str());
        !replaced)
        return failure{.kind = failure::io, .io_failure = replaced.error()};
    remove_temporary_file(temporary.path);
    temporary.path.clear();
    return made;
}
