// The check of a WAVE input's 44-byte canonical header.
#pragma once

#include <array>
#include <cstdint>

#include "io/file.hpp"

// The canonical header, 44 bytes, numbers little-endian; the check looks
// at the fields marked *:
//
//    0 *"RIFF"         4  RIFF size       8  "WAVE"         12  "fmt "
//   16  fmt size      20 *format (2)     22 *channels (2)   24 *rate
//   28  byte rate     32  block align (2) 34 *bits (2)       36 *"data"
//   40 *data size     44  the first sample byte

// The header's length: the first sample byte stands at this offset.
inline constexpr std::uint32_t wav_header_size = 44;

// Why a header is not taken, with what its message shows.
struct header_error {
    enum reason_type {
        not_riff,     // `riff_id`: the first four bytes
        not_pcm,      // `format`
        not_cd_audio, // `bits`, `rate`, `channels`
        no_data_here, // the data chunk is not at byte 36
        cut_off,      // the input ends before byte 44
        unreadable,   // `read_error`
    };
    reason_type reason;
    std::uint32_t riff_id = 0;
    std::int16_t format = 0;
    std::int16_t bits = 0;
    std::int32_t rate = 0;
    std::int16_t channels = 0;
    io_error read_error{};
};

// Checks that `in`, standing at its first byte, begins with the canonical
// header of a 16-bit, 44100 Hz, two-channel PCM WAVE file. Reads the 44
// bytes at once (one read from a file, and from a pipe as they come), never
// past them, and never seeks. A failed read is the error; otherwise the
// fields are checked in order, and the first that fails, or that the input
// ends before, is the error.
//
// On success returns the data chunk's declared size, any 32-bit value, and
// leaves `in` at byte 44. Never closes `in`.
result<std::uint32_t, header_error> check_wav_header(const source &in);

// The canonical header of a 16-bit, 44100 Hz, two-channel PCM WAVE file of
// `data_size` sample bytes, as check_wav_header() takes it.
std::array<unsigned char, wav_header_size>
canonical_wav_header(std::uint32_t data_size);
