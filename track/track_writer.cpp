#include "track/track_writer.hpp"

#include <cstring>

#include "io/little_endian.hpp"
#include "track/copy_stream.hpp"

namespace {

// Copies the samples of `part` as its plan says.
outcome copy_samples(const track_part &part, const sink &out)
{
    const source &in = part.in;
    const sample_plan &plan = part.plan;
    if (plan.length) {
        const auto copied = copy_stream(in, out, *plan.length);
        if (!copied)
            return copied.error();
        if (copied.value() < *plan.length)
            return io_error{.way = io_error::reading,
                            .name = in.name,
                            .reason = io_error::got_shorter};
        return {};
    }
    if (!plan.look_behind_declared) {
        const auto copied = copy_stream(in, out);
        return copied ? outcome{} : outcome{copied.error()};
    }
    if (const auto copied = copy_stream(in, out, plan.declared_size); !copied)
        return copied.error();
    unsigned char next[4];
    const auto got = read_full(in, next, sizeof next);
    if (!got)
        return got.error();
    if (after_declared_data(next, got.value()) == rest_of_stream::not_samples)
        return discard_stream(in);
    if (const auto written = write_all(out, next, got.value()); !written)
        return written;
    if (got.value() < sizeof next)
        return {}; // the input has ended
    const auto rest = copy_stream(in, out);
    return rest ? outcome{} : outcome{rest.error()};
}

} // namespace

outcome write_track(const sink &out, std::int32_t loop_point,
                    const track_part *intro, const track_part &main_input)
{
    unsigned char header[8] = {'M', 'S', 'U', '1'};
    const auto loop = store_le32(static_cast<std::uint32_t>(loop_point));
    std::memcpy(header + 4, loop.data(), loop.size());
    if (const auto written = write_all(out, header, sizeof header); !written)
        return written;
    if (intro) {
        if (const auto copied = copy_samples(*intro, out); !copied)
            return copied;
    }
    return copy_samples(main_input, out);
}
