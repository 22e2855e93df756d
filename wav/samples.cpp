#include "wav/samples.hpp"

#include <cerrno>

bool is_chunk_id(const unsigned char *bytes)
{
    for (int i = 0; i < 4; ++i) {
        if (bytes[i] < 0x20 || bytes[i] > 0x7E)
            return false;
    }
    return true;
}

extent_result measure_samples(const source &in, std::uint32_t declared_size)
{
    const auto facts = examine(in.fd);
    if (!facts || facts->kind != file_kind::regular)
        return {{declared_size, std::nullopt}, std::nullopt};
    const auto position = seek(in.fd, std::nullopt);
    if (!position)
        return {{declared_size, std::nullopt}, io_error{false, in.name, errno}};

    const std::uint64_t start = *position;
    const std::uint64_t held = facts->size > start ? facts->size - start : 0;
    std::uint64_t length = held;
    if (declared_size != 0 && held >= std::uint64_t{declared_size} + 4) {
        unsigned char next[4];
        const read_result got =
            read_at(in, start + declared_size, next, sizeof next);
        if (got.error)
            return {{declared_size, std::nullopt}, got.error};
        if (got.count == sizeof next && is_chunk_id(next))
            length = declared_size;
    }
    return {{declared_size, length - length % frame_size}, std::nullopt};
}
