/*
 * Walks the chunks of a RIFF file from byte 12, remembers the rate from "fmt " and returns the
 * first usable loop of "smpl". The rate has to come first, and a short or failed read of a header
 * or loop ends the search with nothing.
 */
#include "pack/wave_loop.hpp"

#include <algorithm>
#include <cstring>

#include "io/little_endian.hpp"

std::optional<source_loop> wave_loop_of(const source &in)
{
    unsigned char head[12];
    const auto got = read_at(in, 0, head, sizeof head);
    if (!got || got.value() < sizeof head ||
        std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    std::optional<std::uint32_t> rate;
    // Each chunk's id and size, then its data, padded to an even length.
    for (std::uint64_t at = 12;;) {
        unsigned char chunk[8];
        const auto header = read_at(in, at, chunk, sizeof chunk);
        if (!header || header.value() < sizeof chunk)
            return std::nullopt;
        const std::uint32_t size = load_le32(chunk + 4);
        const std::uint64_t data = at + sizeof chunk;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char fmt[8];
            const auto read = read_at(in, data, fmt, sizeof fmt);
            if (read && read.value() == sizeof fmt)
                rate = load_le32(fmt + 4);
        } else if (std::memcmp(chunk, "smpl", 4) == 0 && size >= 36) {
            if (!rate || *rate == 0)
                return std::nullopt;
            unsigned char smpl[36];
            const auto read = read_at(in, data, smpl, sizeof smpl);
            if (!read || read.value() < sizeof smpl)
                return std::nullopt;
            // The written count is capped by what the chunk has room for: a size of 60 holds one
            // loop, even if the count says 5.
            const std::uint64_t loops =
                std::min<std::uint64_t>(load_le32(smpl + 28), (size - 36) / 24);
            for (std::uint64_t i = 0; i < loops; ++i) {
                unsigned char loop[24];
                const auto taken =
                    read_at(in, data + 36 + 24 * i, loop, sizeof loop);
                if (!taken || taken.value() < sizeof loop)
                    return std::nullopt;
                // Type 0 plays forward.
                const std::uint32_t start = load_le32(loop + 8);
                const std::uint32_t end = load_le32(loop + 12);
                // The file's end is the last frame played, so one is added: 100 to 199 becomes 100
                // and 200. In 64 bits the highest end doesn't wrap.
                if (load_le32(loop + 4) == 0 && end >= start)
                    return source_loop{start, std::uint64_t{end} + 1, *rate};
            }
            return std::nullopt;
        }
        // An odd size has a padding byte after it: a chunk at 12 with size 17 has its data at 20,
        // and the next starts at 38.
        at = data + size + (size & 1);
    }
}
