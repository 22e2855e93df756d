#include "pack/load_list.hpp"

#include <algorithm>
#include <cerrno>

#include "check/own_files.hpp"
#include "io/paths.hpp"
#include "io/unicode_forms.hpp"
#include "io/utf16.hpp"
#include "pack/child.hpp"
#include "pack/texts.hpp"
#include "pack/wave_loop.hpp"

namespace {

// No track list comes near this; a file that does is not one.
constexpr std::uint64_t largest_list = 16 * 1024 * 1024;

struct list_text {
    std::string text{};
    int errno_value = 0;
    bool too_large = false;
};

// The text of the file at `path`, at most `most` bytes of it where that is
// less than a list may hold.
list_text read_list(const std::string &path,
                    std::uint64_t most = largest_list + 1)
{
    auto opened = open_for_reading(path.c_str());
    if (!opened)
        return {.errno_value = opened.error().errno_value};
    const source in{opened.value().get(), path.c_str(), source::named};
    if (const auto ready = ready_for_reading(in); !ready)
        return {.errno_value = ready.error().errno_value};
    list_text list;
    char buffer[65536];
    for (;;) {
        const auto got = read_some(in, buffer, sizeof buffer);
        if (!got)
            return {.errno_value = got.error().errno_value};
        if (got.value() == 0)
            return list;
        list.text.append(buffer, got.value());
        if (list.text.size() >= most && most <= largest_list)
            return list;
        if (list.text.size() > largest_list)
            return {.too_large = true};
    }
}

// `text` as UTF-8: a list that Notepad saved as "Unicode", UTF-16 with its
// byte order mark, little- or big-endian, is the same text in UTF-8; an
// unpaired surrogate, or a last odd byte, stays a byte that no UTF-8
// holds, which the list's reading then names with its column.
std::string as_utf8(std::string text)
{
    const bool little = text.starts_with("\xFF\xFE");
    if (!little && !text.starts_with("\xFE\xFF"))
        return text;
    const auto byte = [&](std::size_t at) {
        return static_cast<unsigned char>(text[at]);
    };
    std::vector<char16_t> units((text.size() - 2) / 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const unsigned first = byte(2 + 2 * i), second = byte(3 + 2 * i);
        units[i] = static_cast<char16_t>(little ? first | second << 8
                                                : first << 8 | second);
    }
    std::string utf8(units.size() * utf16::most_bytes_a_unit + 1, '\0');
    utf8.resize(utf16::to_utf8(units.data(), units.size(), utf8.data()));
    if (text.size() % 2 == 1)
        utf8 += '\xFF';
    return utf8;
}

// 0, or why the file at `path` can't be read by the decoder.
int unreadable(const std::string &path)
{
    auto opened = open_for_reading(path.c_str());
    if (!opened)
        return opened.error().errno_value;
    const source in{opened.value().get(), path.c_str(), source::named};
    // A folder opens, and fails as it is read.
    const auto facts = examine(in.fd);
    if (!facts)
        return facts.error();
    if (facts.value().kind == file_kind::other) {
        char byte;
        if (const auto got = read_at(in, 0, &byte, 1); !got)
            return got.error().errno_value;
    }
    return 0;
}

// The name in the folder of `path` that is its name in the other Unicode
// form, where there is one: "Café" typed in the list, "Cafe" and an accent
// on the disk.
std::optional<std::string> in_another_form(const std::string &path)
{
    const std::string folder(folder_of(path));
    const std::string_view name = std::string_view(path).substr(folder.size());
    const auto names = names_in_folder(folder.empty() ? "." : folder);
    if (!names)
        return std::nullopt;
    for (const std::string &other : names.value()) {
        if (same_name_in_another_form(name, other))
            return other;
    }
    return std::nullopt;
}

// Each track of the list as a job; a source or an intro that can't be
// read, or that the pack writes, is an error of the list.
std::vector<track_job> make_jobs(const std::string &list_path,
                                 const track_list &list,
                                 const std::string &pack_base,
                                 std::vector<list_error> &errors)
{
    const std::string_view list_folder = folder_of(list_path);
    std::vector<std::string> outputs{pack_base + ".msu"};
    for (const track_entry &track : list.tracks)
        outputs.push_back(pack_base + "-" + std::to_string(track.number) +
                          ".pcm");
    const own_files written(outputs);
    auto check = [&](const track_entry &track, const list_field &field) {
        std::string path = in_folder(list_folder, field.text);
        const list_error at{.line = track.line,
                            .column = field.column,
                            .problem = list_problem::unreadable,
                            .field = field.text};
        if (const int why = unreadable(path)) {
            errors.push_back(at);
            errors.back().errno_value = why;
            if (why == ENOENT)
                errors.back().other_file = in_another_form(path).value_or("");
        } else if (const auto own = written.one_that_is(path)) {
            errors.push_back(at);
            errors.back().problem = list_problem::own_file;
            errors.back().other_file = *own;
        }
        return path;
    };
    std::vector<track_job> jobs;
    for (std::size_t i = 0; i < list.tracks.size(); ++i) {
        const track_entry &track = list.tracks[i];
        track_job job{.number = track.number,
                      .source = check(track, track.source),
                      .loop = track.loop,
                      .track = outputs[i + 1],
                      .choice = track.choice,
                      .start_frames = track.start.value_or(0)};
        if (track.end)
            job.end_frames = *track.end;
        job.level = level_change{.gain_db = track.gain_db.value_or(0),
                                 .fade_in_frames = track.fade_in.value_or(0),
                                 .fade_out_frames = track.fade_out.value_or(0)};
        if (track.intro)
            job.intro = check(track, *track.intro);
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// The loop that the source at `path` holds of its own: a WAVE file's
// "smpl" chunk, or the tags that ffmpeg shows of it.
std::optional<source_loop> own_loop_of(const std::string &path,
                                       const std::string &decoder)
{
    auto opened = open_for_reading(path.c_str());
    if (!opened)
        return std::nullopt;
    const source in{opened.value().get(), path.c_str(), source::named};
    if (const auto in_wave = wave_loop_of(in))
        return in_wave;
    auto words = open_temporary(temporary_folder());
    if (!words)
        return std::nullopt;
    auto shown = child::start(
        decoder,
        {"-nostdin", "-hide_banner", "-v", "level+info", "-i", "file:" + path},
        words.value().get());
    if (!shown)
        return std::nullopt;
    shown.value().finish();
    return read_decoder_words(words.value().get()).loop();
}

// Each job whose LOOP is "tags" takes its source's own loop, at 44.1 kHz:
// its start the loop point, its end the track's; a source with none is an
// error of its line.
void take_own_loops(loaded_list &loaded, const std::string &decoder,
                    std::vector<list_error> &errors)
{
    const auto at_cd_rate = [](std::uint64_t frames, std::uint32_t rate) {
        return (frames * 44100 + rate / 2) / rate;
    };
    for (std::size_t i = 0; i < loaded.jobs.size(); ++i) {
        track_job &job = loaded.jobs[i];
        if (job.choice != loop_choice::from_source)
            continue;
        const track_entry &entry = loaded.list.tracks[i];
        const auto loop = own_loop_of(job.source, decoder);
        const std::uint64_t start =
            loop ? at_cd_rate(loop->start, loop->rate) : 0;
        if (!loop || start > 0xFFFFFFFFu) {
            errors.push_back({.line = entry.line,
                              .column = entry.loop_field.column,
                              .problem = list_problem::no_loop_of_its_own,
                              .field = entry.loop_field.text,
                              .other_file = entry.source.text});
            continue;
        }
        if (start < job.start_frames) {
            errors.push_back({.line = entry.line,
                              .column = entry.loop_field.column,
                              .problem = list_problem::loop_before_start,
                              .field = entry.loop_field.text});
            continue;
        }
        job.loop = static_cast<std::uint32_t>(start);
        if (!job.end_frames)
            job.end_frames = at_cd_rate(loop->end, loop->rate);
    }
}

} // namespace

std::optional<loaded_list> load_list(const std::string &path,
                                     const std::string &pack_base,
                                     sources_are sources,
                                     const std::optional<std::string> &decoder)
{
    const list_text text = read_list(path);
    if (text.too_large) {
        say(pack_complaint::list_too_large, path);
        return std::nullopt;
    }
    if (text.errno_value) {
        say(pack_complaint::cannot_read_list, path, text.errno_value);
        return std::nullopt;
    }
    loaded_list loaded{parse_track_list(as_utf8(text.text))};
    std::vector<list_error> errors = loaded.list.errors;
    if (sources == sources_are::judged) {
        loaded.jobs = make_jobs(path, loaded.list, pack_base, errors);
        if (decoder && errors.empty())
            take_own_loops(loaded, *decoder, errors);
    }
    std::stable_sort(errors.begin(), errors.end(),
                     [](const list_error &a, const list_error &b) {
                         return a.line < b.line;
                     });
    // A file that is no list at all would fill the terminal.
    constexpr std::size_t errors_shown = 20;
    for (std::size_t i = 0; i < errors.size() && i < errors_shown; ++i)
        print_list_error(path, errors[i]);
    if (errors.size() > errors_shown)
        say(pack_complaint::more_list_errors,
            std::to_string(errors.size() - errors_shown));
    loaded.fine = errors.empty();
    return loaded;
}

names_are order_of(const std::string &list, const std::string &rom)
{
    const auto list_id = identify(list.c_str());
    const auto rom_id = identify(rom.c_str());
    if (list_id && rom_id && same_file(*list_id, *rom_id))
        return names_are::one_file;
    const list_text head_of_list = read_list(list, 65536);
    const list_text head_of_rom = read_list(rom, 65536);
    if (head_of_list.errno_value || head_of_rom.errno_value)
        return names_are::in_order;
    const bool list_is_binary =
        as_utf8(head_of_list.text).find('\0') != std::string::npos;
    const track_list rom_as_list = parse_track_list(as_utf8(head_of_rom.text));
    const bool rom_is_a_list =
        !rom_as_list.tracks.empty() && rom_as_list.errors.empty();
    return list_is_binary && rom_is_a_list ? names_are::swapped
                                           : names_are::in_order;
}

std::vector<std::string> files_named_by(const std::string &path,
                                        const track_list &list)
{
    const std::string_view folder = folder_of(path);
    std::vector<std::string> files;
    for (const track_entry &track : list.tracks) {
        files.push_back(in_folder(folder, track.source.text));
        if (track.intro)
            files.push_back(in_folder(folder, track.intro->text));
    }
    return files;
}
