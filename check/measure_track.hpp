// What a finished track holds, measured as a player would play it: its
// shape, its levels, its loudness, the silence before its first sound,
// and its loop seam, with the frames on both sides of the seam for a
// picture of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "io/file.hpp"
#include "sound/seam.hpp"
#include "track/track_check.hpp"

// The frames shown on each side of the seam: 20 ms.
inline constexpr std::size_t picture_frames = 882;
// The frames on each side of the seam that the page's player plays: 2 s.
inline constexpr std::size_t player_frames = 88200;
// A sample no louder than this (-60 dBFS) is silence.
inline constexpr int silence_level = 32;
// A clipped run: this many full-scale samples in a row on one channel.
inline constexpr int clipped_run = 3;

struct track_measures {
    track_shape shape{};
    int peak = 0; // the largest magnitude, 0 to 32768
    std::uint64_t clipped_runs = 0;
    std::optional<double> loudness{}; // LUFS; nothing for silence
    double true_peak = 0; // as a fraction of full scale; 0 where not taken
    std::uint64_t leading_silence = 0; // frames before the first sound
    // Where the loop point lies inside the track:
    std::optional<seam_judgement> seam{};
    // Interleaved frames: up to the track's last, and from the loop point.
    std::vector<std::int16_t> before_seam{}, after_seam{};
    // The same for the page's player, where they are kept for it.
    std::vector<std::int16_t> end_audio{}, loop_audio{};
    // Where the seam clicks: the nearest loop point within a quarter
    // second whose seam would not, where there is one.
    std::optional<std::uint64_t> seamless_loop_point{};
};

// Whether the frames for the page's player are kept: they are only taken
// for a page, for they take 700 KiB a track.
enum class audio_kept { none, for_the_page };

// Every measure of a track taken from its bytes as they go by, from its
// header on, in pieces of any size: a track measured as it is written.
enum class meter_kind {
    every_measure,
    // All but the true peak, the dearest, which warns of nothing: what the
    // maker's table needs.
    what_warns,
};

class track_meter : public byte_tap {
  public:
    explicit track_meter(meter_kind kind = meter_kind::every_measure,
                         audio_kept audio = audio_kept::none,
                         loop_choice choice = loop_choice::as_written);
    ~track_meter();
    track_meter(const track_meter &) = delete;
    track_meter &operator=(const track_meter &) = delete;

    void take(const unsigned char *bytes, std::size_t size) override;
    // What the source holds after the track's end, where the track was cut
    // there: the loop finder looks for the loop point that it follows
    // best.
    void take_after_end(const unsigned char *bytes, std::size_t size);

    // The measures of the track whose shape `shape` is, all of whose bytes
    // were taken; the part of a frame at its end is none of them.
    track_measures finish(const track_shape &shape);

  private:
    struct running;
    std::unique_ptr<running> running_;

    // The best loop point about the one written, and its seam.
    static void judge_nearby(running &r, track_measures &measured);
};

// Reads the regular file `in`, whose facts give its size, whole. Its
// shape is judged first; a track that is not one (no magic) is not
// measured further. A failed read is the error.
result<track_measures> measure_track(const source &in,
                                     audio_kept audio = audio_kept::none);
