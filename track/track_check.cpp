/*
 * Judges a finished track from its first eight bytes and its total size alone, reading no samples:
 * check_track_file() fetches the two, and judge_track() does the arithmetic without any input or
 * output.
 */
#include "track/track_check.hpp"

#include <cstring>

#include "io/little_endian.hpp"
#include "wav/samples.hpp"

track_shape judge_track(const unsigned char *head, std::size_t got,
                        std::uint64_t size)
{
    track_shape shape;
    if (got < 4 || std::memcmp(head, "MSU1", 4) != 0) {
        shape.problems = no_magic;
        return shape;
    }
    if (got < track_header_size) {
        shape.problems = short_header;
        return shape;
    }
    shape.loop_point = load_le32(head + 4);
    const std::uint64_t samples = size - track_header_size;
    shape.frames = samples / frame_size;
    if (samples % frame_size != 0)
        shape.problems |= partial_frame;
    if (size > 0xFFFFFFFFu)
        shape.problems |= past_4_gib;
    // Tested before the loop point, since with no frames even loop point 0 would count as past the
    // end. With 100 frames, 99 passes and 100 does not.
    if (shape.frames == 0)
        shape.problems |= no_samples;
    else if (shape.loop_point >= shape.frames)
        shape.problems |= loop_past_end;
    return shape;
}

result<track_shape> check_track_file(const source &in)
{
    unsigned char head[track_header_size];
    const auto got = read_at(in, 0, head, sizeof head);
    if (!got)
        return got.error();
    return judge_track(head, got.value(), in.facts.size);
}
