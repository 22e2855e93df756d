/*
 * Measures a track from a stream of its bytes. The meter gathers the header, joins the bytes that
 * follow into frames of two 16-bit samples, feeds them to the running measures and keeps the
 * frames about the loop seam; finishing turns all this into the result and judges the seam. The
 * bytes must all be taken, in order, before the meter is finished. Measuring a file drives the
 * same meter, after a check of the shape has ruled out what is no track.
 */
#include "check/measure_track.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "io/little_endian.hpp"

#include "sound/loop_finder.hpp"
#include "sound/loudness.hpp"
#include "sound/true_peak.hpp"

namespace {

constexpr std::size_t chunk_frames = 16384;

// What is measured as the samples go by.
struct running_measures {
    loudness_meter loudness;
    true_peak_meter true_peak;
    bool with_true_peak = true;
    int peak = 0;
    std::uint64_t clipped_runs = 0;
    int run[2] = {0, 0}; // full-scale samples in a row, by channel
    std::optional<std::uint64_t> first_sound{};
    std::uint64_t frames = 0;

    ZAVRICK_FOR_EVERY_CPU void add(const std::int16_t *samples,
                                   std::size_t count)
    {
        loudness.add(samples, count);
        if (with_true_peak)
            true_peak.add(samples, count);
        int most = 0;
        for (std::size_t i = 0; i < 2 * count; ++i)
            most = std::max(most, std::abs(int{samples[i]}));
        peak = std::max(peak, most);
        // Only samples at full scale, and the silence until the first
        // sound, are looked at one by one.
        if (most >= 32767) {
            // A run is counted once, when it reaches clipped_run, however long it grows: a run of
            // 2 counts nothing, one of 3 or of 10 counts one. Its length is carried over in `run`,
            // so a run across two pieces is still seen whole.
            for (std::size_t channel = 0; channel < 2; ++channel) {
                int in_a_row = run[channel];
                for (std::size_t i = channel; i < 2 * count; i += 2) {
                    if (std::abs(int{samples[i]}) < 32767)
                        in_a_row = 0;
                    else if (++in_a_row == clipped_run)
                        ++clipped_runs;
                }
                run[channel] = in_a_row;
            }
        } else {
            // Nothing in this piece is at full scale, so a run left open by the piece before ends
            // here.
            run[0] = run[1] = 0;
        }
        // `frames` still holds the total before this piece and may only be raised afterwards.
        // Halving the index of an interleaved sample gives its frame.
        for (std::size_t i = 0; !first_sound && i < 2 * count; ++i) {
            if (std::abs(int{samples[i]}) > silence_level)
                first_sound = frames + i / 2;
        }
        frames += count;
    }
};

} // namespace

// The measures, and what the seam's picture needs: the frames from the
// loop point on, which come first, and the last frames so far.
struct track_meter::running {
    running_measures measures;
    std::uint32_t loop_point = 0;
    std::uint64_t bytes = 0; // taken so far, the header's included
    unsigned char header[track_header_size];
    unsigned char partial[4];
    std::size_t partial_count = 0;
    // Interleaved stereo, so sizes are twice the frame count. `samples` is the current piece;
    // `last` and `after_loop` hold up to `kept` frames each, and `before_loop` up to
    // seam_context_frames.
    std::vector<std::int16_t> samples, after_loop, last, before_loop;
    std::size_t kept = picture_frames; // on each side of the seam
    loop_choice choice = loop_choice::as_written;
    // The frames about the loop point that a search for a better one
    // reads, from frame `around_first` on.
    std::vector<std::int16_t> around;
    std::uint64_t around_first = 0;
    std::vector<std::int16_t> after_end;

    void add_frames(const unsigned char *data, std::size_t frames)
    {
        samples.resize(2 * frames);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] =
                static_cast<std::int16_t>(data[2 * i] | data[2 * i + 1] << 8);
        // The count of frames before this piece, which holds only because measures.add runs last;
        // an earlier call would shift everything kept about the loop point.
        const std::uint64_t first = measures.frames;
        keep_around(first, frames);
        // The frames of the seam's second side, from the loop point.
        if (first + frames > loop_point && after_loop.size() < 2 * kept) {
            // With the loop point at 1000 and a piece of 500 frames from 900 on, `from` is 100 and
            // up to 400 frames are taken. Later pieces start at 0 and fill what is still lacking.
            const std::size_t from = static_cast<std::size_t>(
                loop_point > first ? loop_point - first : 0);
            const std::size_t count =
                std::min(frames - from, kept - after_loop.size() / 2);
            const std::int16_t *at = samples.data() + 2 * from;
            if (after_loop.empty()) {
                // What came before the loop point: the last frames so far,
                // then this piece's up to it.
                before_loop = last;
                // `last` has not taken in this piece yet, so the two join without a gap or a
                // repeat.
                const std::int16_t *first_here = samples.data();
                before_loop.insert(before_loop.end(), first_here, at);
                const std::size_t most = 2 * seam_context_frames;
                if (before_loop.size() > most)
                    before_loop.erase(before_loop.begin(),
                                      before_loop.end() -
                                          static_cast<std::ptrdiff_t>(most));
            }
            after_loop.insert(after_loop.end(), at, at + 2 * count);
        }
        // The last frames so far, for the seam's first side.
        const std::size_t keep = std::min(frames, kept);
        const std::int16_t *end = samples.data() + samples.size();
        last.insert(last.end(), end - 2 * keep, end);
        if (last.size() > 2 * kept)
            last.erase(last.begin(),
                       last.end() - 2 * static_cast<std::ptrdiff_t>(kept));
        measures.add(samples.data(), frames);
    }

    // Keeps what of this piece, its frames from `first` on, lies about the
    // loop point.
    void keep_around(std::uint64_t first, std::size_t frames)
    {
        // Pieces come in order from frame 0, so appending each overlap with the window leaves no
        // gaps, and `around` begins at frame around_first. judge_nearby relies on that for its
        // index.
        around_first = search_start(loop_point);
        const std::uint64_t around_end =
            around_first + search_frames(picture_frames);
        const std::uint64_t from = std::max(first, around_first);
        const std::uint64_t to = std::min(first + frames, around_end);
        if (from >= to)
            return;
        const std::int16_t *at =
            samples.data() + 2 * static_cast<std::size_t>(from - first);
        around.insert(around.end(), at,
                      at + 2 * static_cast<std::size_t>(to - from));
    }

    loop_search search(std::uint64_t frames) const
    {
        return {last, around, around_first, loop_point, frames, after_end};
    }
};

track_meter::track_meter(meter_kind kind, audio_kept audio, loop_choice choice)
    : running_(std::make_unique<running>())
{
    running_->choice = choice;
    running_->measures.with_true_peak = kind == meter_kind::every_measure;
    if (audio == audio_kept::for_the_page)
        running_->kept = player_frames;
}

track_meter::~track_meter() = default;

void track_meter::take(const unsigned char *bytes, std::size_t size)
{
    running &r = *running_;
    // The header may be split over several calls, so it is gathered byte by byte. The loop point
    // must be known before the first frame is added.
    while (size > 0 && r.bytes < track_header_size) {
        r.header[r.bytes++] = *bytes++;
        --size;
        if (r.bytes == track_header_size)
            r.loop_point = load_le32(r.header + 4);
    }
    r.bytes += size;
    // Completes a frame begun in an earlier call. If 10 bytes follow the header, two frames go
    // through and 2 bytes wait in `partial` until the next call brings the other 2.
    while (size > 0 && r.partial_count > 0) {
        r.partial[r.partial_count++] = *bytes++;
        --size;
        if (r.partial_count == 4) {
            r.add_frames(r.partial, 1);
            r.partial_count = 0;
        }
    }
    for (std::size_t whole = size / 4 * 4; whole > 0;) {
        const std::size_t frames = std::min(whole / 4, chunk_frames);
        r.add_frames(bytes, frames);
        bytes += 4 * frames;
        size -= 4 * frames;
        whole -= 4 * frames;
    }
    // At most 3 bytes are left. If `partial` still holds some from before, the input ran out in
    // the loop that fills it, so `size` is 0 and nothing is added.
    std::memcpy(r.partial + r.partial_count, bytes, size);
    r.partial_count += size;
}

void track_meter::take_after_end(const unsigned char *bytes, std::size_t size)
{
    std::vector<std::int16_t> &after = running_->after_end;
    for (std::size_t i = 0; i + 1 < size / 4 * 4; i += 2)
        after.push_back(
            static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
}

track_measures track_meter::finish(const track_shape &shape)
{
    running &r = *running_;
    track_measures measured{.shape = shape};
    if (shape.problems & not_a_track)
        return measured;
    const running_measures &m = r.measures;
    measured.peak = m.peak;
    measured.clipped_runs = m.clipped_runs;
    measured.loudness = m.loudness.integrated();
    measured.true_peak = m.true_peak.peak();
    measured.leading_silence = m.first_sound.value_or(shape.frames);
    if (shape.frames == 0 || shape.loop_point >= shape.frames)
        return measured;
    // `last` and `after_loop` may hold the player's 88200 frames a side; the picture takes the 882
    // nearest the seam, from the end of one and the start of the other.
    const std::size_t shown_before =
        std::min(r.last.size(), 2 * picture_frames);
    const std::size_t shown_after =
        std::min(r.after_loop.size(), 2 * picture_frames);
    measured.before_seam.assign(
        r.last.end() - static_cast<std::ptrdiff_t>(shown_before), r.last.end());
    measured.after_seam.assign(r.after_loop.begin(),
                               r.after_loop.begin() +
                                   static_cast<std::ptrdiff_t>(shown_after));
    // This way returns before the player's audio is handed over, so end_audio and loop_audio stay
    // empty.
    if (r.choice == loop_choice::nearby) {
        judge_nearby(r, measured);
        return measured;
    }
    measured.seam =
        judge_seam({measured.before_seam, r.before_loop, measured.after_seam});
    if (measured.seam->clicks) {
        const auto seamless = seamless_loop_point(r.search(shape.frames));
        if (seamless != shape.loop_point)
            measured.seamless_loop_point = seamless;
    }
    // Last, for the search reads the frames the player is given.
    if (r.kept == player_frames) {
        // Moved, not copied, so the meter can't be finished a second time with the same result.
        measured.end_audio = std::move(r.last);
        measured.loop_audio = std::move(r.after_loop);
    }
    return measured;
}

void track_meter::judge_nearby(running &r, track_measures &measured)
{
    const std::uint64_t chosen =
        best_loop_point(r.search(measured.shape.frames));
    measured.shape.loop_point = static_cast<std::uint32_t>(chosen);
    // An index into `around`, two samples a frame: with around_first 1000 and 1200 chosen it is
    // 400. The chosen point must lie within the kept window, or the subtraction would wrap.
    const std::size_t at =
        2 * static_cast<std::size_t>(chosen - r.around_first);
    const std::size_t before = std::min(at, 2 * seam_context_frames);
    const std::size_t after =
        std::min(r.around.size() - at, 2 * picture_frames);
    // The frames after the seam now start at the chosen loop point and replace those from the
    // written one. before_seam stays, for it ends at the track's end either way.
    const auto from = r.around.begin() + static_cast<std::ptrdiff_t>(at);
    measured.after_seam.assign(from, from + static_cast<std::ptrdiff_t>(after));
    const std::span<const std::int16_t> around(r.around);
    measured.seam =
        judge_seam({measured.before_seam, around.subspan(at - before, before),
                    measured.after_seam});
}

result<track_measures> measure_track(const source &in, audio_kept audio)
{
    const auto shape = check_track_file(in);
    if (!shape)
        return shape.error();
    if (shape.value().problems & not_a_track)
        return track_measures{.shape = shape.value()};
    const std::uint64_t size = track_header_size + 4 * shape.value().frames;
    track_meter meter(meter_kind::every_measure, audio);
    std::vector<unsigned char> bytes(4 * chunk_frames);
    for (std::uint64_t at = 0; at < size;) {
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(bytes.size(), size - at));
        const auto got = read_at(in, at, bytes.data(), want);
        if (!got)
            return got.error();
        // The file ended sooner than its size promised. Without this, `at` would stand still and
        // the loop would never end.
        if (got.value() == 0)
            break;
        meter.take(bytes.data(), got.value());
        at += got.value();
    }
    return meter.finish(shape.value());
}
