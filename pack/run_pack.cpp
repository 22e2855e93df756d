#include "pack/run_pack.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "pack/check_pack.hpp"
#include "pack/check_report.hpp"
#include "pack/cleanup.hpp"
#include "pack/command_line.hpp"
#include "pack/make_track.hpp"
#include "pack/own_files.hpp"
#include "pack/paths.hpp"
#include "pack/texts.hpp"
#include "pack/track_list.hpp"

namespace {

// No track list comes near this; a file that does is not one.
constexpr std::uint64_t largest_list = 16 * 1024 * 1024;

const sink standard_output{STDOUT_FILENO, "stdout"};

// Whether what was to go to standard output went; says why where not.
bool said(const outcome &written)
{
    if (!written)
        say(pack_complaint::cannot_write, "stdout",
            written.error().errno_value);
    return static_cast<bool>(written);
}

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
// read is an error of the list.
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
    std::vector<track_job> jobs;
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
    for (std::size_t i = 0; i < list.tracks.size(); ++i) {
        const track_entry &track = list.tracks[i];
        track_job job{.number = track.number,
                      .source = check(track, track.source),
                      .loop = track.loop,
                      .track = outputs[i + 1]};
        if (track.intro)
            job.intro = check(track, *track.intro);
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// The decoder that the run looks for: --ffmpeg, else $ZAVRICK_FFMPEG,
// else ffmpeg on the PATH.
std::string decoder_named(std::string_view option)
{
    if (!option.empty())
        return std::string(option);
    return variable_of("ZAVRICK_FFMPEG").value_or("ffmpeg");
}

// The ROM must be there: a pack named after a misspelt ROM would never
// play.
bool check_rom(const std::string &rom)
{
    auto opened = open_for_reading(rom.c_str());
    if (!opened) {
        say(pack_complaint::bad_rom, rom, opened.error().errno_value);
        return false;
    }
    const auto facts = examine(opened.value().get());
    if (!facts) {
        say(pack_complaint::bad_rom, rom, facts.error());
        return false;
    }
    if (facts.value().kind == file_kind::regular)
        return true;
    // A folder opens, and fails as it is read.
    const source in{opened.value().get(), rom.c_str(), source::named};
    char byte;
    const auto got = facts.value().kind == file_kind::other
                         ? read_at(in, 0, &byte, 1)
                         : result<std::size_t>(std::size_t{0});
    say(!got && got.error().errno_value == EISDIR
            ? pack_complaint::rom_is_a_folder
            : pack_complaint::rom_is_no_file,
        rom);
    return false;
}

// BASE.msu, made empty where there is none; one that is there may hold the
// game's own data and is left alone.
bool make_msu(const std::string &msu)
{
    const auto made = create_new_file(msu.c_str());
    if (made)
        return true;
    if (made.error().errno_value != EEXIST) {
        say(pack_complaint::cannot_make_msu, msu, made.error().errno_value);
        return false;
    }
    if (opens_as_msu(msu))
        return true;
    say(pack_complaint::msu_not_a_file, msu);
    return false;
}

// The tracks being made, shared by the workers and the thread that shows
// their progress.
struct progress {
    std::mutex lock;
    std::condition_variable changed;
    std::size_t next = 0, running = 0, done = 0, failed = 0;
};

using track_outcome = result<track_made, track_failure>;

constexpr auto tenth_of_a_second = std::chrono::milliseconds(100);

void make_all(const pack_setup &setup, const std::vector<track_job> &jobs,
              std::vector<std::optional<track_outcome>> &outcomes,
              unsigned workers, bool show_progress)
{
    progress shared;
    auto work = [&] {
        std::unique_lock held(shared.lock);
        while (shared.next < jobs.size()) {
            const std::size_t mine = shared.next++;
            ++shared.running;
            held.unlock();
            auto made = make_track(setup, jobs[mine]);
            held.lock();
            --shared.running;
            ++shared.done;
            if (!made)
                ++shared.failed;
            outcomes[mine] = std::move(made);
            shared.changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i)
        threads.emplace_back(work);

    // At most ten times a second, and written without the lock, for a
    // terminal may be slow to take it.
    const auto start = std::chrono::steady_clock::now();
    auto next_draw = start + tenth_of_a_second;
    std::unique_lock held(shared.lock);
    while (shared.done < jobs.size()) {
        // A track that ends wakes the wait, to end it when all have.
        if (shared.changed.wait_until(held, next_draw) ==
            std::cv_status::no_timeout)
            continue;
        next_draw = std::chrono::steady_clock::now() + tenth_of_a_second;
        if (!show_progress)
            continue;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
        const std::string line =
            "\r\033[K" +
            progress_line(shared.done, jobs.size(), shared.running,
                          shared.failed,
                          static_cast<std::uint64_t>(elapsed.count()));
        held.unlock();
        write_message(line.data(), line.size());
        held.lock();
    }
    held.unlock();
    for (std::thread &thread : threads)
        thread.join();
    if (show_progress)
        write_message("\r\033[K", 4);
}

unsigned workers_for(const pack_command_line &line, std::size_t tracks)
{
    const unsigned processors =
        std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::max<std::size_t>(
        1, std::min<std::size_t>(line.jobs ? line.jobs : processors, tracks)));
}

// Writes `text` to the file at `path`, made or emptied; false, said, when
// it can't be.
bool write_page(const std::string &path, const std::string &text)
{
    auto opened = open_for_writing(path.c_str());
    outcome written = opened ? outcome{} : outcome{opened.error()};
    if (opened) {
        const sink out{opened.value().get(), path.c_str(), file_kind::regular};
        written = empty_file(out);
        if (written)
            written = write_all(out, text.data(), text.size());
        const auto closed =
            close_output(std::move(opened.value()), path.c_str(),
                         file_kind::regular, signal_guard::none);
        if (written)
            written = closed;
    }
    if (!written)
        say(pack_complaint::cannot_write, path, written.error().errno_value);
    return static_cast<bool>(written);
}

// Which file that the check read or named the page that --report names
// is, as zavrick judges an output to be an input: the ROM, the list, its
// sources and intros, BASE.msu and every file of the pack, which writing
// the page would destroy. Nothing where it is none of them.
std::optional<std::string> page_is_of_the_pack(const std::string &page,
                                               const std::string &rom,
                                               std::string_view list_path,
                                               const track_list *list,
                                               const pack_check &pack)
{
    const std::string_view folder = folder_of(rom);
    std::vector<std::string> read{rom, in_folder(folder, pack.base + ".msu")};
    if (list) {
        read.emplace_back(list_path);
        const std::string_view list_folder = folder_of(list_path);
        for (const track_entry &track : list->tracks) {
            read.push_back(in_folder(list_folder, track.source.text));
            if (track.intro)
                read.push_back(in_folder(list_folder, track.intro->text));
        }
    }
    for (const checked_track &track : pack.tracks)
        read.push_back(in_folder(folder, track.file));
    for (const pack_error &error : pack.errors) {
        if (error.kind == pack_error::misnamed)
            read.push_back(in_folder(folder, error.file));
    }
    return own_files(read).one_that_is(page);
}

// Whether the page that --report names is the file that standard output
// writes the table into, which the page would empty.
bool page_is_standard_output(const std::string &page)
{
    const auto out = examine(STDOUT_FILENO);
    const auto id = identify(page.c_str());
    return out && out.value().kind == file_kind::regular && out.value().id &&
           id && same_file(*id, *out.value().id);
}

// --check: the pack beside the ROM, against the list if one is named.
int run_check(const pack_command_line &line)
{
    const std::string rom(line.rom);
    std::optional<track_list> list;
    bool list_fine = true;
    if (!line.track_list.empty()) {
        const std::string list_path(line.track_list);
        const list_text text = read_list(list_path);
        if (text.errno_value || text.too_large) {
            if (text.too_large)
                say(pack_complaint::list_too_large, list_path);
            else
                say(pack_complaint::cannot_read_list, list_path,
                    text.errno_value);
            return 1;
        }
        list = parse_track_list(text.text);
        for (const list_error &error : list->errors)
            print_list_error(list_path, error);
        list_fine = list->errors.empty();
    }
    const auto checked =
        check_pack(rom, list ? &*list : nullptr, workers_for(line, 1024));
    if (!checked) {
        const std::string folder(folder_of(rom));
        say(pack_complaint::cannot_read_folder, folder.empty() ? "." : folder,
            checked.error());
        return 1;
    }
    const pack_check &pack = checked.value();
    if (!line.report.empty()) {
        const std::string page(line.report);
        if (page_is_of_the_pack(page, rom, line.track_list,
                                list ? &*list : nullptr, pack)) {
            say(pack_complaint::report_is_of_the_pack, page);
            return 1;
        }
        if (page_is_standard_output(page)) {
            say(pack_complaint::report_is_standard_output, page);
            return 1;
        }
    }
    const std::string shown = line.json ? check_json(pack) : check_table(pack);
    const bool written =
        said(write_text(standard_output, shown.data(), shown.size()));
    const bool paged = line.report.empty() ||
                       write_page(std::string(line.report), check_html(pack));
    return written && paged && list_fine && pack.error_count() == 0 ? 0 : 1;
}

} // namespace

int run_pack(int argc, const char *const *argv)
{
    const pack_command_line line = parse_pack_command_line(argc, argv);
    switch (line.ending) {
    case pack_command_line::make:
        break;
    case pack_command_line::check:
        return run_check(line);
    case pack_command_line::help:
        return said(print_pack_help(standard_output)) ? 0 : 1;
    case pack_command_line::version:
        return said(print_pack_version(standard_output)) ? 0 : 1;
    default:
        print_command_line_error(line);
        return 1;
    }

    const std::string list_path(line.track_list), rom(line.rom);
    const list_text text = read_list(list_path);
    if (text.errno_value || text.too_large) {
        if (text.too_large)
            say(pack_complaint::list_too_large, list_path);
        else
            say(pack_complaint::cannot_read_list, list_path, text.errno_value);
        return 1;
    }
    const track_list list = parse_track_list(text.text);
    const std::string pack_base = in_folder(folder_of(rom), base_name_of(rom));
    std::vector<list_error> errors = list.errors;
    const std::vector<track_job> jobs =
        make_jobs(list_path, list, pack_base, errors);
    std::stable_sort(errors.begin(), errors.end(),
                     [](const list_error &a, const list_error &b) {
                         return a.line < b.line;
                     });
    for (const list_error &error : errors)
        print_list_error(list_path, error);
    bool ready = errors.empty();
    if (ready && jobs.empty()) {
        say(pack_complaint::no_track, list_path);
        ready = false;
    }
    const std::string decoder = decoder_named(line.ffmpeg);
    const auto ffmpeg = find_program(decoder);
    if (!ffmpeg)
        say(decoder == "ffmpeg" ? pack_complaint::no_ffmpeg
                                : pack_complaint::cannot_run_decoder,
            decoder);
    if (!check_rom(rom) || !ffmpeg || !ready)
        return 1;
    if (!make_msu(pack_base + ".msu"))
        return 1;

    const pack_setup setup{*ffmpeg, temporary_folder()};
    const unsigned workers = workers_for(line, jobs.size());
    std::vector<std::optional<track_outcome>> outcomes(jobs.size());
    make_all(setup, jobs, outcomes, workers,
             !line.quiet && is_terminal(STDERR_FILENO));
    // Each track was on the disk before its rename; now the new names are.
    flush_folder_of((pack_base + ".msu").c_str());

    // What the check of the pack as made warns of, by track.
    const auto checked = check_pack(rom, &list, workers);
    auto warnings_of = [&](unsigned number) {
        std::vector<std::string> said;
        if (!checked)
            return said;
        for (const checked_track &track : checked.value().tracks) {
            if (track.number != number)
                continue;
            for (const track_warning &warning : track.warnings)
                said.push_back(words_of(warning));
        }
        return said;
    };
    std::vector<summary_row> rows;
    bool all_made = true;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const track_entry &entry = list.tracks[i];
        rows.push_back(summary_row{entry.number, entry.source.text,
                                   &*outcomes[i],
                                   *outcomes[i] ? warnings_of(entry.number)
                                                : std::vector<std::string>{}});
        if (!*outcomes[i]) {
            all_made = false;
            print_track_failure(entry.number, entry.source.text,
                                outcomes[i]->error());
        }
    }
    if (!line.quiet) {
        const std::string table = summary_table(rows.data(), rows.size());
        if (!said(write_text(standard_output, table.data(), table.size())))
            return 1;
    }
    return all_made ? 0 : 1;
}
