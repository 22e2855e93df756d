#include "pack/make_pack.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "check/check_pack.hpp"
#include "check/problems.hpp"
#include "check/texts.hpp"
#include "io/paths.hpp"
#include "pack/cleanup.hpp"
#include "pack/load_list.hpp"
#include "pack/made_record.hpp"
#include "pack/part_file.hpp"
#include "pack/texts.hpp"

namespace {

// The decoder that the run looks for: --ffmpeg, else $ZAVRICK_FFMPEG,
// else ffmpeg on the PATH.
std::string decoder_named(std::string_view option)
{
    if (!option.empty())
        return std::string(option);
    return variable_of("ZAVRICK_FFMPEG").value_or("ffmpeg");
}

// Why the decoder named `decoder` can't be run.
void say_why_not(const std::string &decoder)
{
    if (decoder == "ffmpeg") {
        say(pack_complaint::no_ffmpeg, decoder);
    } else if (decoder.find('"') != std::string::npos) {
        say(pack_complaint::decoder_in_quotes, decoder);
    } else if (folder_of(decoder).empty()) {
        say(pack_complaint::decoder_not_on_path, decoder);
    } else {
        const auto facts = look_up(decoder.c_str());
        say(pack_complaint::cannot_run_decoder, decoder,
            !facts                              ? ENOENT
            : facts->kind != file_kind::regular ? EISDIR
                                                : EACCES);
    }
}

} // namespace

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

namespace {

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

enum class progress_shown { on_terminal, never };

// Draws the progress line at most ten times a second until every job is
// done, written without the lock, for a terminal may be slow to take it.
void show_progress(progress &shared, std::size_t jobs, progress_shown shown)
{
    const auto start = std::chrono::steady_clock::now();
    auto next_draw = start + tenth_of_a_second;
    const redraw how = shown == progress_shown::on_terminal &&
                               terminal_takes_escapes(STDERR_FILENO)
                           ? redraw::by_escape
                           : redraw::by_blanks;
    std::size_t width = 0;
    if (shown == progress_shown::on_terminal) {
        const auto cleanup = hold_cleanup();
        show_progress_line(cleared(width, how));
    }
    std::unique_lock held(shared.lock);
    while (shared.done < jobs) {
        // A track that ends wakes the wait, to end it when all have.
        if (shared.changed.wait_until(held, next_draw) ==
            std::cv_status::no_timeout)
            continue;
        next_draw = std::chrono::steady_clock::now() + tenth_of_a_second;
        if (shown == progress_shown::never)
            continue;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
        const std::string line = drawn_over(
            progress_line(shared.done, jobs, shared.running, shared.failed,
                          static_cast<std::uint64_t>(elapsed.count())),
            width, how);
        held.unlock();
        {
            // Under the cleanup's lock, which an interruption keeps, so that
            // no line is drawn after it has ended the last.
            const auto cleanup = hold_cleanup();
            write_message(line.data(), line.size());
            show_progress_line(cleared(width, how));
        }
        held.lock();
    }
    held.unlock();
    if (shown == progress_shown::on_terminal) {
        const auto cleanup = hold_cleanup();
        show_progress_line({});
        const std::string clear = cleared(width, how);
        write_message(clear.data(), clear.size());
    }
}

// Makes the tracks of `jobs`, which outlive the outcomes, for a failure
// names its files by their jobs' paths.
std::vector<track_outcome> make_all(const pack_setup &setup,
                                    const std::vector<const track_job *> &jobs,
                                    unsigned workers, progress_shown shown)
{
    std::vector<std::optional<track_outcome>> outcomes(jobs.size());
    progress shared;
    auto work = [&] {
        std::unique_lock held(shared.lock);
        while (shared.next < jobs.size()) {
            const std::size_t mine = shared.next++;
            ++shared.running;
            held.unlock();
            auto made = make_track(setup, *jobs[mine]);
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
    show_progress(shared, jobs.size(), shown);
    for (std::thread &thread : threads)
        thread.join();
    std::vector<track_outcome> made;
    for (auto &outcome : outcomes)
        made.push_back(std::move(*outcome));
    return made;
}

// Each job's track: kept where the record says that it is made from the
// same inputs, else made; then the record of them all written anew.
std::vector<track_outcome> make_or_keep(const pack_setup &setup,
                                        const std::vector<track_job> &jobs,
                                        const std::string &record,
                                        const pack_command_line &line,
                                        progress_shown shown)
{
    const auto earlier =
        line.force ? std::vector<made_entry>{} : read_record(record);
    std::vector<std::uint64_t> inputs;
    std::vector<std::optional<track_outcome>> outcomes(jobs.size());
    std::vector<const track_job *> to_make;
    std::vector<std::size_t> made_at;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        inputs.push_back(inputs_key(setup, jobs[i]));
        if (auto kept = kept_track(earlier, jobs[i], inputs.back())) {
            outcomes[i] = std::move(*kept);
        } else {
            to_make.push_back(&jobs[i]);
            made_at.push_back(i);
        }
    }
    auto made =
        make_all(setup, to_make, workers_for(line, to_make.size()), shown);
    for (std::size_t i = 0; i < made.size(); ++i)
        outcomes[made_at[i]] = std::move(made[i]);

    std::vector<made_entry> entries;
    std::vector<track_outcome> all;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (*outcomes[i]) {
            if (const auto entry = entry_for(jobs[i].track, jobs[i].number,
                                             inputs[i], outcomes[i]->value()))
                entries.push_back(*entry);
        }
        all.push_back(std::move(*outcomes[i]));
    }
    // Without a record, the next run makes every track again: no harm.
    std::ignore = write_record(record, entries);
    return all;
}

// What the check of the pack as made warns of, in words, by track number.
std::vector<std::string> warnings_of(const result<pack_check, int> &checked,
                                     unsigned number)
{
    std::vector<std::string> words;
    if (!checked)
        return words;
    for (const checked_track &track : checked.value().tracks) {
        if (track.number != number)
            continue;
        for (const problem &p : problems_of(track)) {
            if (p.severity == problem::warning)
                words.push_back(p.words);
        }
    }
    return words;
}

} // namespace

bool in_order(const std::string &list, const std::string &rom,
              pack_complaint swapped)
{
    switch (order_of(list, rom)) {
    case names_are::in_order:
        return true;
    case names_are::one_file:
        say(pack_complaint::list_is_the_rom, list);
        return false;
    case names_are::swapped:
        break;
    }
    say(swapped, swapped == pack_complaint::names_swapped ? list : rom);
    return false;
}

unsigned workers_for(const pack_command_line &line, std::size_t tasks)
{
    const unsigned processors =
        std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::max<std::size_t>(
        1, std::min<std::size_t>(line.jobs ? line.jobs : processors, tasks)));
}

int make_pack(const pack_command_line &line)
{
    const std::string list_path(line.track_list), rom(line.rom);
    const std::string pack_base = in_folder(folder_of(rom), base_name_of(rom));
    if (!in_order(list_path, rom, pack_complaint::names_swapped))
        return 1;
    // Found first, for the loops that sources hold are read through it;
    // said after the list.
    const std::string decoder = decoder_named(line.ffmpeg);
    const auto ffmpeg = find_program(decoder);
    const auto loaded =
        load_list(list_path, pack_base, sources_are::judged, ffmpeg);
    if (!loaded)
        return 1;
    bool ready = loaded->fine;
    if (ready && loaded->jobs.empty()) {
        say(pack_complaint::no_track, list_path);
        ready = false;
    }
    if (!ffmpeg)
        say_why_not(decoder);
    if (!check_rom(rom) || !ffmpeg || !ready)
        return 1;
    if (!make_msu(pack_base + ".msu"))
        return 1;
    part_file::remove_leftovers(pack_base);

    const std::vector<track_job> &jobs = loaded->jobs;
    const pack_setup setup{*ffmpeg, temporary_folder(), line.loudness,
                           line.true_peak.value_or(-1)};
    const std::string record = record_path(pack_base);
    const auto outcomes = make_or_keep(setup, jobs, record, line,
                                       !line.quiet && is_terminal(STDERR_FILENO)
                                           ? progress_shown::on_terminal
                                           : progress_shown::never);
    // Each track was on the disk before its rename; now the new names are.
    flush_folder_of((pack_base + ".msu").c_str());
    const unsigned workers = workers_for(line, jobs.size());

    std::vector<listed_track> listed;
    for (const track_entry &entry : loaded->list.tracks)
        listed.push_back(
            {entry.number, entry.line, entry.plays, entry.source.text});
    // The tracks made were measured as they were written.
    std::vector<known_measures> known;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (outcomes[i] && !outcomes[i].value().kept)
            known.push_back(
                {jobs[i].track.substr(folder_of(jobs[i].track).size()),
                 &outcomes[i].value().measures});
    }
    const auto checked = check_pack(rom, listed, workers, known);
    std::vector<summary_row> rows;
    bool all_made = true;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const track_entry &entry = loaded->list.tracks[i];
        rows.push_back({entry.number, entry.plays, entry.choice,
                        entry.source.text, &outcomes[i],
                        outcomes[i] ? warnings_of(checked, entry.number)
                                    : std::vector<std::string>{}});
        if (!outcomes[i]) {
            all_made = false;
            print_track_failure(entry.number, entry.source.text,
                                outcomes[i].error());
        }
    }
    if (!line.quiet &&
        !write_standard_output(summary_table(rows.data(), rows.size())))
        return 1;
    return all_made ? 0 : 1;
}
