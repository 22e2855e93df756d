/*
 * Writes a track front to back in one pass, so it also works on outputs that can't seek.
 * write_track() puts down the header, then has copy_samples() append each input in turn. The byte
 * counts that come back are added up, and for a regular file the sum is checked against the file
 * at the end.
 */
#include "track/track_writer.hpp"

#include <cstring>

#include "io/little_endian.hpp"
#include "track/copy_stream.hpp"

namespace {

// Copies the samples of `part` as its plan says; returns how many bytes it
// wrote.
result<std::uint64_t> copy_samples(const track_part &part, const sink &out)
{
    const source &in = part.in;
    const sample_plan &plan = part.plan;
    if (plan.length) {
        const auto copied = copy_stream(in, out, *plan.length);
        // copy_stream() treats an early end of input as success, so a shortfall against the
        // planned length has to be caught here.
        if (copied && copied.value() < *plan.length)
            return io_error{.way = io_error::reading,
                            .name = in.name,
                            .reason = io_error::got_shorter};
        return copied;
    }
    if (!plan.look_behind_declared)
        return copy_stream(in, out);
    const auto declared = copy_stream(in, out, plan.declared_size);
    if (!declared)
        return declared;
    // If the stream ended inside the declared data, this reads nothing, which counts as samples:
    // with 100 bytes declared and 60 present, the result is 60.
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
    // These bytes are already taken from the stream and can't be read again, so they must go out
    // before the rest.
    if (const auto written = write_all(out, next, got.value()); !written)
        return written.error();
    if (got.value() < sizeof next)
        return declared.value() + got.value(); // the input has ended
    const auto rest = copy_stream(in, out);
    if (!rest)
        return rest;
    return declared.value() + got.value() + rest.value();
}

} // namespace

outcome write_track(const sink &out, std::int32_t loop_point,
                    const track_part *intro, const track_part &main_input)
{
    std::optional<write_start> start;
    // The start has to be taken before the header is written, because the final check counts from
    // it.
    if (out.kind == file_kind::regular) {
        const auto started = start_of_writing(out);
        if (!started)
            return started.error();
        start = started.value();
    }
    unsigned char header[8] = {'M', 'S', 'U', '1'};
    const auto loop = store_le32(static_cast<std::uint32_t>(loop_point));
    std::memcpy(header + 4, loop.data(), loop.size());
    if (const auto written = write_all(out, header, sizeof header); !written)
        return written;
    // Counts the header too: with 400 and 800 sample bytes the track comes to 1208.
    std::uint64_t length = sizeof header;
    for (const track_part *part : {intro, &main_input}) {
        if (!part)
            continue;
        const auto copied = copy_samples(*part, out);
        if (!copied)
            return copied.error();
        length += copied.value();
    }
    if (start)
        return check_written(out, *start, length);
    return {};
}
