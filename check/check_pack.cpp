/*
 * Builds the report on a pack in three stages: the folder's names are sorted into tracks, warnings
 * and errors, then worker threads fill in the measures of the tracks, and last their loudness is
 * compared. The order matters, for the workers need a list of tracks that no longer changes, and
 * the median needs the measures of all tracks. A folder that can't be listed ends the check, but a
 * track that can't be read keeps the error in its own entry and the others go on.
 */
#include "check/check_pack.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <thread>

#include "io/paths.hpp"

namespace {

double median_of(std::vector<double> values)
{
    // nth_element leaves nothing greater before the middle, so for an even count the other middle
    // value is the greatest of the front part. With 1, 2, 4, 9 the middle is 4, the greatest
    // before it 2, and the median 3. `values` must not be empty.
    const auto middle =
        values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1)
        return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

void read_and_measure(const std::string &folder, checked_track &track,
                      audio_kept audio)
{
    const std::string path = in_folder(folder, track.file);
    auto opened = open_for_reading(path.c_str());
    // The error keeps no name: the path dies with this call.
    if (!opened) {
        track.measured =
            io_error{io_error::reading, nullptr, opened.error().errno_value};
        return;
    }
    const auto facts = examine(opened.value().get());
    if (!facts) {
        track.measured = io_error{io_error::reading, nullptr, facts.error()};
        return;
    }
    const source in{opened.value().get(), nullptr, source::named,
                    facts.value()};
    track.measured = measure_track(in, audio);
}

// Measures the track from its file, or takes the measures `known` has of
// it, then warns of what they show.
void measure(const std::string &folder, checked_track &track,
             std::span<const known_measures> known, audio_kept audio)
{
    const auto found =
        std::find_if(known.begin(), known.end(), [&](const known_measures &k) {
            return k.file == track.file;
        });
    // Known measures are copied, so dropping the seam below leaves the caller's as they were.
    if (found != known.end())
        track.measured = *found->measures;
    else
        read_and_measure(folder, track, audio);
    if (!track.measured)
        return;
    // The seam is measured without regard to how the track plays, so it has to go before the click
    // test.
    if (track.plays == playing::once)
        track.measured.value().seam.reset();
    const track_measures &m = track.measured.value();
    if (m.seam && m.seam->clicks)
        track.warnings.push_back({track_warning::click, m.seam->score,
                                  m.shape.loop_point, m.seamless_loop_point});
    const double quiet_start = static_cast<double>(m.leading_silence) / 44100;
    // A silent track's leading silence is its whole length, so silence is asked about first and
    // the track gets one warning, not two. A track without frames gets neither.
    if (m.shape.frames > 0 && m.peak <= silence_level)
        track.warnings.push_back({track_warning::silent, 0});
    else if (m.shape.frames > 0 && quiet_start > longest_quiet_start_s)
        track.warnings.push_back({track_warning::leading_silence, quiet_start});
    if (m.clipped_runs > 0)
        track.warnings.push_back(
            {track_warning::clipping, static_cast<double>(m.clipped_runs)});
}

// Whether the folder, whose names `named` knows, holds a ROM or an .msu
// file of `base`: then its tracks are another game's pack.
template <typename Names>
bool belongs_to_another_game(const std::string &base, const Names &named)
{
    for (const char *extension :
         {".msu", ".sfc", ".smc", ".swc", ".fig", ".bs"}) {
        if (named(base + extension))
            return true;
    }
    return false;
}

// Each track that the list names: how it plays and its source, or an
// error where the pack lacks it.
void hold_against_the_list(pack_check &pack,
                           std::span<const listed_track> listed)
{
    // Where the list names a number twice, the later entry's settings win; if the pack lacks that
    // track, both entries give an error.
    for (const listed_track &entry : listed) {
        const auto there = std::find_if(
            pack.tracks.begin(), pack.tracks.end(),
            [&](const checked_track &t) { return t.number == entry.number; });
        if (there != pack.tracks.end()) {
            there->plays = entry.plays;
            there->source = entry.source;
            continue;
        }
        pack.errors.push_back(
            {.kind = pack_error::missing,
             .file = pack.base + "-" + std::to_string(entry.number) + ".pcm",
             .number = entry.number,
             .line = entry.line});
    }
}

// The pack's files among `names`, those of the folder of `rom`: BASE.msu,
// the tracks by number, the misnamed, and the listed tracks it lacks.
pack_check files_of_pack(const std::string &rom, const std::string &folder,
                         std::vector<std::string> names,
                         std::span<const listed_track> listed)
{
    std::sort(names.begin(), names.end());
    pack_check pack{.base = std::string(base_name_of(rom))};
    const bool case_matters = case_matters_beside(rom, names);
    std::optional<std::string> msu_found;
    const auto named = [&](const std::string &wanted) {
        return std::any_of(names.begin(), names.end(), [&](const auto &n) {
            return n == wanted || (!case_matters && same_but_case(n, wanted));
        });
    };
    bool packs_mixed = false;
    for (const std::string &name : names) {
        // The order of the branches matters. A misnamed file is first tried as another game's
        // track, then as a second file beside the rightly named one, and only what remains is an
        // error. So BASE-05.pcm is a warning where BASE-5.pcm exists too, and an error where it
        // doesn't.
        const pack_name judged = judge_name(pack.base, name, case_matters);
        if (judged.kind == pack_name::track) {
            pack.tracks.push_back({.number = judged.number, .file = name});
            if (!name.ends_with(".pcm"))
                pack.warnings.push_back(
                    {.kind = pack_warning::upper_case, .file = name});
        } else if (judged.kind == pack_name::leftover) {
            pack.warnings.push_back(
                {.kind = pack_warning::leftover, .file = name});
        } else if (judged.kind == pack_name::misnamed &&
                   !same_but_case(judged.base, pack.base) &&
                   belongs_to_another_game(judged.base, named)) {
            // Another game's, which every player but ares keeps apart.
            if (!packs_mixed)
                pack.warnings.push_back(
                    {.kind = pack_warning::packs_mixed, .file = name});
            // One warning stands for all such files and names the first in sorted order.
            packs_mixed = true;
        } else if (judged.kind == pack_name::misnamed &&
                   named(judged.should_be)) {
            pack.warnings.push_back({.kind = pack_warning::second_file,
                                     .file = name,
                                     .other = judged.should_be,
                                     .number = judged.number});
        } else if (judged.kind == pack_name::misnamed) {
            pack.errors.push_back({.kind = pack_error::misnamed,
                                   .file = name,
                                   .should_be = judged.should_be});
        }
        const std::string msu = pack.base + ".msu";
        if (!msu_found &&
            (name == msu || (!case_matters && same_but_case(name, msu))))
            msu_found = name;
    }
    if (msu_found && !msu_found->ends_with(".msu"))
        pack.warnings.push_back(
            {.kind = pack_warning::upper_case, .file = *msu_found});
    // Put at the front, so that trouble with the .msu file comes before the misnamed files found
    // above.
    if (!msu_found)
        pack.errors.insert(pack.errors.begin(), {.kind = pack_error::no_msu,
                                                 .file = pack.base + ".msu"});
    else if (!opens_as_msu(in_folder(folder, *msu_found)))
        pack.errors.insert(
            pack.errors.begin(),
            {.kind = pack_error::msu_not_a_file, .file = *msu_found});
    // By number, since the order by name would put BASE-10.pcm before BASE-2.pcm.
    std::sort(pack.tracks.begin(), pack.tracks.end(),
              [](const checked_track &a, const checked_track &b) {
                  return a.number < b.number;
              });
    hold_against_the_list(pack, listed);
    return pack;
}

// The pack's median loudness, and a warning for each track far from it.
void judge_loudness(pack_check &pack)
{
    std::vector<double> loudness;
    for (const checked_track &track : pack.tracks) {
        if (track.measured && track.measured.value().loudness)
            loudness.push_back(*track.measured.value().loudness);
    }
    // Silent and unreadable tracks give no loudness, so the list may be empty, which median_of
    // can't take.
    if (!loudness.empty()) {
        pack.median_loudness = median_of(loudness);
        for (checked_track &track : pack.tracks) {
            if (!track.measured || !track.measured.value().loudness)
                continue;
            // With a median of -16, a track at -19.5 is off by -3.5 and gets a warning; one at -19
            // does not, for the spread itself is still allowed.
            const double off =
                *track.measured.value().loudness - *pack.median_loudness;
            if (std::abs(off) > loudness_spread_lu)
                track.warnings.push_back({track_warning::loudness, off});
        }
    }
}

} // namespace

std::size_t checked_track::error_count() const
{
    // A failed read has no shape to ask and counts as one error. Otherwise the bits that are set
    // are counted, so two problems in one track are two errors.
    if (!measured)
        return 1;
    return static_cast<std::size_t>(
        std::popcount(measured.value().shape.problems));
}

std::size_t pack_check::error_count() const
{
    std::size_t count = errors.size();
    for (const checked_track &track : tracks)
        count += track.error_count();
    return count;
}

std::size_t pack_check::warning_count() const
{
    std::size_t count = warnings.size();
    for (const checked_track &track : tracks)
        count += track.warnings.size();
    return count;
}

bool opens_as_msu(const std::string &path)
{
    const auto facts = look_up(path.c_str());
    return facts && facts->kind == file_kind::regular;
}

result<pack_check, int> check_pack(const std::string &rom,
                                   std::span<const listed_track> listed,
                                   unsigned workers,
                                   std::span<const known_measures> known,
                                   audio_kept audio)
{
    const std::string folder(folder_of(rom));
    auto names = names_in_folder(folder.empty() ? "." : folder);
    if (!names)
        return names.error();
    pack_check pack =
        files_of_pack(rom, folder, std::move(names.value()), listed);
    // Threads claim tracks by raising `next`, so an index goes to one thread only and the entries
    // need no lock. The vector of tracks must not grow or be sorted while they run.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < pack.tracks.size();)
            measure(folder, pack.tracks[i], known, audio);
    };
    std::vector<std::thread> threads;
    // The calling thread works too, so with 4 workers and 10 tracks 3 threads are started. Zero
    // workers count as one, and an empty pack starts none.
    const std::size_t count =
        std::min<std::size_t>(std::max(workers, 1u), pack.tracks.size());
    for (std::size_t i = 1; i < count; ++i)
        threads.emplace_back(work);
    work();
    // The threads must be done before loudness is judged from what they wrote, and destroying a
    // std::thread that is still joinable ends the program.
    for (std::thread &thread : threads)
        thread.join();

    judge_loudness(pack);
    return pack;
}
