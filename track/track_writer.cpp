#include "track/track_writer.hpp"

#include <cstring>

#include "io/little_endian.hpp"
#include "track/copy_stream.hpp"

namespace {

std::optional<io_error> copy_samples(const track_part &part, const sink &out)
{
    const source &in = part.in;
    if (part.extent.length)
        return copy_stream(in, out, *part.extent.length);
    const std::uint32_t declared = part.extent.declared_size;
    if (declared == 0)
        return copy_stream(in, out);
    if (auto error = copy_stream(in, out, declared))
        return error;
    unsigned char next[4];
    const read_result got = read_full(in, next, sizeof next);
    if (got.error)
        return got.error;
    if (got.count == sizeof next && is_chunk_id(next))
        return discard_stream(in);
    if (auto error = write_all(out, next, got.count))
        return error;
    if (got.count < sizeof next)
        return std::nullopt; // the input has ended
    return copy_stream(in, out);
}

} // namespace

std::optional<io_error> write_track(const sink &out, std::int32_t loop_point,
                                    const track_part *intro,
                                    const track_part &main_input)
{
    unsigned char header[8] = {'M', 'S', 'U', '1'};
    const auto loop = store_le32(static_cast<std::uint32_t>(loop_point));
    std::memcpy(header + 4, loop.data(), loop.size());
    if (auto error = write_all(out, header, sizeof header))
        return error;
    if (intro) {
        if (auto error = copy_samples(*intro, out))
            return error;
    }
    return copy_samples(main_input, out);
}
