// The check of a WAVE input's 44-byte canonical header.
#pragma once

#include <cstdint>
#include <optional>

#include "io/file.hpp"

// The header's length: the first sample byte stands at this offset.
inline constexpr std::uint32_t wav_header_size = 44;

// Checks that `in`, standing at its first byte, begins with the canonical
// header of a 16-bit, 44100 Hz, two-channel PCM WAVE file. Reads the
// header field by field and never past byte 44; standard input is read and
// never sought, and so is any input that cannot seek.
//
// On success returns the data chunk's declared size, any 32-bit value, and
// leaves `in` at byte 44. Otherwise prints the reason on standard error
// (one or two lines) and returns nothing. Never closes `in`.
std::optional<std::uint32_t> check_wav_header(const source &in);
