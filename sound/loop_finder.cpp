#include "sound/loop_finder.hpp"

#include <algorithm>
#include <vector>

#include "sound/seam.hpp"

namespace {

// The candidates whose past matches the end best that are judged whole.
constexpr std::size_t judged_candidates = 24;
// The frames after a loop point that the seam's judgement reads, and
// that are matched against what followed the end.
constexpr std::size_t after_frames = seam_judged_frames;
constexpr std::size_t after_match_frames = seam_context_frames;
// The frames matched at each candidate, 3 ms: some 6 million
// multiply-adds for the half second searched.
constexpr std::size_t matched_frames = 128;

struct candidate {
    std::uint64_t frame;
    double mismatch; // of its past against the end's, 0 for the same
};

// How far `a` and `b`, `count` samples each, differ, over the energy of
// both: 0 for the same, about 1 for unrelated sound.
double mismatch_of(const std::int16_t *a, const double *b, std::size_t count)
{
    double difference = 0, energy = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = a[i], y = b[i];
        difference += (x - y) * (x - y);
        energy += x * x + y * y;
    }
    return energy > 0 ? difference / energy : 0;
}

// Each loop point within reach, inside the track and inside `around`,
// with how far the sound about it differs from the track's end's: what
// follows it from what followed the end in the source, where the search
// has that, else the frames before it from the track's last ones.
std::vector<candidate> candidates_of(const loop_search &s)
{
    const std::size_t end_frames = s.end.size() / 2;
    const bool forward = !s.after_end.empty();
    const std::size_t compared =
        forward ? std::min(s.after_end.size() / 2, matched_frames)
                : std::min(matched_frames, end_frames);
    const std::int16_t *matched =
        forward ? s.after_end.data()
                : s.end.data() + 2 * (end_frames - compared);
    const std::uint64_t around_end = s.around_first + s.around.size() / 2;
    const std::uint64_t first =
        s.near > loop_reach_frames ? s.near - loop_reach_frames : 0;
    const std::uint64_t last = std::min(
        {s.near + loop_reach_frames, s.frames - 1,
         around_end > after_match_frames ? around_end - after_match_frames
                                         : 0});
    std::vector<candidate> found;
    std::vector<double> heard(2 * compared);
    for (std::uint64_t frame = std::max(first, s.around_first);
         frame <= last && compared > 0; ++frame) {
        // The frames compared, from the loop point on or before it; those
        // before the track's start are silence.
        const std::int64_t from =
            static_cast<std::int64_t>(2 * frame) -
            (forward ? 0 : static_cast<std::int64_t>(2 * compared)) -
            static_cast<std::int64_t>(2 * s.around_first);
        for (std::size_t i = 0; i < heard.size(); ++i) {
            const std::int64_t at = from + static_cast<std::int64_t>(i);
            heard[i] = at >= 0 ? s.around[static_cast<std::size_t>(at)] : 0;
        }
        found.push_back(
            {frame, mismatch_of(matched, heard.data(), heard.size())});
    }
    return found;
}

seam_judgement judged_at(const loop_search &s, std::uint64_t frame)
{
    const std::size_t offset = static_cast<std::size_t>(frame - s.around_first);
    const std::size_t before = std::min(offset, seam_context_frames);
    const std::size_t after =
        std::min(s.around.size() / 2 - offset, after_frames);
    return judge_seam({s.end,
                       s.around.subspan(2 * (offset - before), 2 * before),
                       s.around.subspan(2 * offset, 2 * after)});
}

struct judged_candidate {
    std::uint64_t frame;
    double mismatch;
    seam_judgement seam;
};

// The candidates whose past matches best, judged: those that do not click
// first, the best match first among them, and of equals the nearest.
std::vector<judged_candidate> best_judged(const loop_search &s)
{
    std::vector<candidate> found = candidates_of(s);
    const std::size_t kept = std::min(found.size(), judged_candidates);
    const auto distance = [&](std::uint64_t frame) {
        return frame > s.near ? frame - s.near : s.near - frame;
    };
    std::partial_sort(found.begin(),
                      found.begin() + static_cast<std::ptrdiff_t>(kept),
                      found.end(), [&](const candidate &a, const candidate &b) {
                          if (a.mismatch != b.mismatch)
                              return a.mismatch < b.mismatch;
                          return distance(a.frame) < distance(b.frame);
                      });
    std::vector<judged_candidate> judged;
    for (std::size_t i = 0; i < kept; ++i)
        judged.push_back(
            {found[i].frame, found[i].mismatch, judged_at(s, found[i].frame)});
    std::stable_sort(judged.begin(), judged.end(),
                     [](const judged_candidate &a, const judged_candidate &b) {
                         return !a.seam.clicks && b.seam.clicks;
                     });
    return judged;
}

} // namespace

std::uint64_t search_start(std::uint64_t near)
{
    const std::uint64_t back = loop_reach_frames + seam_context_frames;
    return near > back ? near - back : 0;
}

std::size_t search_frames(std::size_t shown_after)
{
    return 2 * loop_reach_frames + seam_context_frames +
           std::max(shown_after, after_match_frames) + 1;
}

std::uint64_t best_loop_point(const loop_search &search)
{
    const auto judged = best_judged(search);
    return judged.empty() ? search.near : judged.front().frame;
}

std::optional<std::uint64_t> seamless_loop_point(const loop_search &search)
{
    const auto judged = best_judged(search);
    if (judged.empty() || judged.front().seam.clicks)
        return std::nullopt;
    return judged.front().frame;
}
