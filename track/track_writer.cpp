#include "track/track_writer.hpp"

#include <cstring>

#include "io/little_endian.hpp"

std::optional<io_error> copy_stream(const source &from, const sink &out)
{
    unsigned char buffer[8192];
    for (;;) {
        const read_result got = read_full(from, buffer, sizeof buffer);
        if (got.count > 0) {
            if (auto error = write_all(out, buffer, got.count))
                return error;
        }
        if (got.error)
            return got.error;
        if (got.count < sizeof buffer)
            return std::nullopt;
    }
}

std::optional<io_error> write_track(const sink &out, std::int32_t loop_point,
                                    const source *intro,
                                    const source &main_input)
{
    unsigned char header[8] = {'M', 'S', 'U', '1'};
    const auto loop = store_le32(static_cast<std::uint32_t>(loop_point));
    std::memcpy(header + 4, loop.data(), loop.size());
    if (auto error = write_all(out, header, sizeof header))
        return error;
    if (intro) {
        if (auto error = copy_stream(*intro, out))
            return error;
    }
    return copy_stream(main_input, out);
}
