#include "track/track_writer.hpp"

#include <cstring>

#include "io/little_endian.hpp"
#include "track/copy_stream.hpp"

namespace {

// How a stream is written: straight on into a file, which is cut to whole
// frames at the end, or in whole frames into anything else, holding back
// the part of a frame that may be the stream's last.
struct stream_out {
    const sink &out;
    frame_tail tail{};
    bool in_frames = out.kind != file_kind::regular;

    result<std::uint64_t> copy(const source &in,
                               std::uint64_t most = to_the_end)
    {
        return in_frames ? copy_frames(in, out, tail, most)
                         : copy_stream(in, out, most);
    }
    outcome write(const unsigned char *data, std::size_t size)
    {
        return in_frames ? write_frames(out, tail, data, size)
                         : write_all(out, data, size);
    }
};

// Copies the samples of `part` as its plan says; returns how many bytes it
// read.
result<std::uint64_t> copy_samples(const track_part &part, const sink &out)
{
    const source &in = part.in;
    const sample_plan &plan = part.plan;
    if (plan.length) {
        const auto copied = copy_stream(in, out, *plan.length);
        if (copied && copied.value() < *plan.length)
            return io_error{.way = io_error::reading,
                            .name = in.name,
                            .reason = io_error::got_shorter};
        return copied;
    }
    stream_out stream{out};
    if (!plan.look_behind_declared)
        return stream.copy(in);
    const auto declared = stream.copy(in, plan.declared_size);
    if (!declared)
        return declared;
    unsigned char next[4];
    const auto got = read_full(in, next, sizeof next);
    if (!got)
        return got.error();
    if (after_declared_data(next, got.value()) == rest_of_stream::not_samples) {
        const auto dropped = discard_stream(in);
        if (!dropped)
            return dropped.error();
        return declared;
    }
    if (const auto written = stream.write(next, got.value()); !written)
        return written.error();
    if (got.value() < sizeof next)
        return declared.value() + got.value(); // the input has ended
    const auto rest = stream.copy(in);
    if (!rest)
        return rest;
    return declared.value() + got.value() + rest.value();
}

} // namespace

outcome write_track(const sink &out, std::optional<write_start> start,
                    std::int32_t loop_point, const track_part *intro,
                    const track_part &main_input)
{
    unsigned char header[8] = {'M', 'S', 'U', '1'};
    const auto loop = store_le32(static_cast<std::uint32_t>(loop_point));
    std::memcpy(header + 4, loop.data(), loop.size());
    if (const auto written = write_all(out, header, sizeof header); !written)
        return written;
    std::uint64_t length = sizeof header;
    for (const track_part *part : {intro, &main_input}) {
        if (!part)
            continue;
        const auto copied = copy_samples(*part, out);
        if (!copied)
            return copied.error();
        length += copied.value();
    }
    if (!start)
        return {};
    // A stream's last 1 to 3 bytes make no frame: players would play them
    // as noise at every loop, or for ever past the end.
    const std::uint64_t stray = (length - sizeof header) % frame_size;
    if (stray != 0 && start->offset + length >= start->size) {
        if (const auto checked = check_written(out, *start, length); !checked)
            return checked;
        length -= stray;
        if (const auto cut = cut_file(out, start->offset + length); !cut)
            return cut;
    }
    return check_written(out, *start, length);
}
