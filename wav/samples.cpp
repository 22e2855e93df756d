/*
 * Decides where the samples of an input end. plan_samples() can settle this at once for a regular
 * file by looking behind the declared data; for anything else it leaves the look to the copying
 * code. Both ways share after_declared_data(), so the same bytes get the same verdict.
 */
#include "wav/samples.hpp"

bool is_chunk_id(const unsigned char *bytes)
{
    for (int i = 0; i < 4; ++i) {
        if (bytes[i] < 0x20 || bytes[i] > 0x7E)
            return false;
    }
    return true;
}

bool is_placeholder(std::uint32_t declared_size)
{
    return declared_size == 0 || declared_size == 0x7FFFF000 ||
           declared_size == 0xFFFFFFFF;
}

rest_of_stream after_declared_data(const unsigned char *next, std::size_t got)
{
    return got == 4 && is_chunk_id(next) ? rest_of_stream::not_samples
                                         : rest_of_stream::samples;
}

result<sample_plan> plan_samples(const source &in, std::uint32_t declared_size)
{
    if (in.facts.kind != file_kind::regular)
        return sample_plan{.declared_size = declared_size,
                           .length = std::nullopt,
                           .look_behind_declared =
                               !is_placeholder(declared_size)};
    const auto position = seek(in, std::nullopt);
    if (!position)
        return position.error();

    const std::uint64_t start = position.value();
    const std::uint64_t size = in.facts.size;
    // A position past the recorded size gives zero instead of wrapping round.
    const std::uint64_t held = size > start ? size - start : 0;
    std::uint64_t length = held;
    // The sum is made in 64 bits: in 32 bits, 0xFFFFFFFE + 4 would wrap to 2 and pass. With fewer
    // than four bytes behind the data, no chunk id can follow, and everything held counts.
    if (!is_placeholder(declared_size) &&
        held >= std::uint64_t{declared_size} + 4) {
        unsigned char next[4];
        const auto got = read_at(in, start + declared_size, next, sizeof next);
        if (!got)
            return got.error();
        if (after_declared_data(next, got.value()) ==
            rest_of_stream::not_samples)
            length = declared_size;
    }
    // Drops a trailing part of a frame: 1002 bytes become 1000.
    return sample_plan{.declared_size = declared_size,
                       .length = length - length % frame_size,
                       .look_behind_declared = false};
}
