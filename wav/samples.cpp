#include "wav/samples.hpp"

bool is_chunk_id(const unsigned char *bytes)
{
    for (int i = 0; i < 4; ++i) {
        if (bytes[i] < 0x20 || bytes[i] > 0x7E)
            return false;
    }
    return true;
}

result<sample_extent> measure_samples(const source &in,
                                      std::uint32_t declared_size)
{
    if (!is_regular(in.fd))
        return sample_extent{declared_size, std::nullopt};
    const auto facts = examine(in.fd);
    const auto position = seek(in, std::nullopt);
    if (!position)
        return position.error();

    const std::uint64_t start = position.value();
    const std::uint64_t size = facts ? facts->size : 0;
    const std::uint64_t held = size > start ? size - start : 0;
    std::uint64_t length = held;
    if (declared_size != 0 && held >= std::uint64_t{declared_size} + 4) {
        unsigned char next[4];
        const auto got = read_at(in, start + declared_size, next, sizeof next);
        if (!got)
            return got.error();
        if (got.value() == sizeof next && is_chunk_id(next))
            length = declared_size;
    }
    return sample_extent{declared_size, length - length % frame_size};
}
