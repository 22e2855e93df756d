// WAVE fixtures, built field by field, and the tracks made of them. The
// defaults make a valid 16-bit, 44100 Hz stereo PCM file with the canonical
// 44-byte header; a test overrides the fields it is about.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct wav_fields {
    std::uint32_t riff_id = 0x46464952;       // "RIFF"
    std::optional<std::uint32_t> riff_size{}; // default: the real size
    std::uint32_t form_type = 0x45564157;     // "WAVE"
    std::uint32_t fmt_id = 0x20746d66;        // "fmt "
    std::uint32_t fmt_size = 16;
    std::uint16_t format = 1;
    std::uint16_t channels = 2;
    std::uint32_t rate = 44100;
    std::uint32_t byte_rate = 176400;
    std::uint16_t block_align = 4;
    std::uint16_t bits = 16;
    std::string fmt_extra{}; // bytes after the 16 of the format chunk
    std::string between{};   // whole chunks between the format and data chunks
    std::uint32_t data_id = 0x61746164;       // "data"
    std::optional<std::uint32_t> data_size{}; // default: samples.size()
    std::string samples{};
    std::string trailer{}; // bytes after the data chunk
};

std::string make_wav(const wav_fields &fields);

// `frames` stereo sample frames of a pattern that contains every byte value,
// and begins with the sequences a text-mode stream would change (CR LF, a
// lone LF, 0x1A, 0).
std::string sample_bytes(std::size_t frames, unsigned seed = 0);

// The 4 bytes of a little-endian 32-bit number.
std::string le32(std::uint32_t value);

// A WAVE file holding `frames` frames of sample_bytes(frames, seed).
std::string wav_of(std::size_t frames, unsigned seed = 0);

// The track the program writes for `samples` with `loop_point`: "MSU1",
// the loop point, the samples.
std::string track(std::uint32_t loop_point, const std::string &samples);
