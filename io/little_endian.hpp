// Little-endian numbers as they stand in WAVE and track files, decoded and
// encoded byte by byte so that the host's byte order never matters.
#pragma once

#include <array>
#include <cstdint>

inline std::uint16_t load_le16(const unsigned char *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t load_le32(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0]) |
           static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::array<unsigned char, 4> store_le32(std::uint32_t value)
{
    return {static_cast<unsigned char>(value),
            static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16),
            static_cast<unsigned char>(value >> 24)};
}
