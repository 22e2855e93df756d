#include "pack/load_list.hpp"

#include <algorithm>

#include "check/own_files.hpp"
#include "io/paths.hpp"
#include "pack/texts.hpp"

namespace {

// No track list comes near this; a file that does is not one.
constexpr std::uint64_t largest_list = 16 * 1024 * 1024;

struct list_text {
    std::string text{};
    int errno_value = 0;
    bool too_large = false;
};

list_text read_list(const std::string &path)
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
        if (list.text.size() > largest_list)
            return {.too_large = true};
    }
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
                      .choice = track.choice};
        if (track.intro)
            job.intro = check(track, *track.intro);
        jobs.push_back(std::move(job));
    }
    return jobs;
}

} // namespace

std::optional<loaded_list> load_list(const std::string &path,
                                     const std::string &pack_base,
                                     sources_are sources)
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
    loaded_list loaded{parse_track_list(text.text)};
    std::vector<list_error> errors = loaded.list.errors;
    if (sources == sources_are::judged)
        loaded.jobs = make_jobs(path, loaded.list, pack_base, errors);
    std::stable_sort(errors.begin(), errors.end(),
                     [](const list_error &a, const list_error &b) {
                         return a.line < b.line;
                     });
    for (const list_error &error : errors)
        print_list_error(path, error);
    loaded.fine = errors.empty();
    return loaded;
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
