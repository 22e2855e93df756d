#include "track/track_writer.hpp"

#include <cstring>

#include "io/little_endian.hpp"
#include "track/copy_stream.hpp"

namespace {

done copy_samples(const track_part &part, const sink &out)
{
    const source &in = part.in;
    if (part.extent.length)
        return copy_stream(in, out, *part.extent.length);
    const std::uint32_t declared = part.extent.declared_size;
    if (declared == 0)
        return copy_stream(in, out);
    if (const auto copied = copy_stream(in, out, declared); !copied)
        return copied;
    unsigned char next[4];
    const auto got = read_full(in, next, sizeof next);
    if (!got)
        return got.error();
    if (got.value() == sizeof next && is_chunk_id(next))
        return discard_stream(in);
    if (const auto written = write_all(out, next, got.value()); !written)
        return written;
    if (got.value() < sizeof next)
        return {}; // the input has ended
    return copy_stream(in, out);
}

} // namespace

done write_track(const sink &out, std::int32_t loop_point,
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
