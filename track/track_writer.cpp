#include "track/track_writer.hpp"

#include <cstring>

#include "io/little_endian.hpp"
#include "track/copy_stream.hpp"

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
