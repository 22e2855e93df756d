/*
 * Takes a header apart and puts one together. For the check, the 44 bytes are read once and run
 * through a table of tests, where the first row that fails makes the error; a header that passes
 * yields its declared data size. The builder fills the same layout from a data size, so what it
 * makes passes each row.
 */
#include "wav/wav_header.hpp"

#include <algorithm>
#include <cstddef>

#include "io/little_endian.hpp"

namespace {

constexpr std::uint32_t riff_id = 0x46464952; // "RIFF"
constexpr std::uint32_t data_id = 0x61746164; // "data"

// One check of the header, in the order they are made: the bytes it needs
// (the input must reach `end`), whether they pass, and the error if not.
struct field_check {
    // One past the last byte that `passes` and `error` look at. A new row must keep to this, as
    // bytes the input did not deliver are uninitialized.
    std::uint32_t end;
    bool (*passes)(const unsigned char *header);
    header_error (*error)(const unsigned char *header);
};

constexpr field_check checks[] = {
    {4, [](const unsigned char *h) { return load_le32(h) == riff_id; },
     [](const unsigned char *h) {
         return header_error{.reason = header_error::not_riff,
                             .riff_id = load_le32(h)};
     }},
    {22, [](const unsigned char *h) { return load_le16(h + 20) == 1; },
     [](const unsigned char *h) {
         return header_error{.reason = header_error::not_pcm,
                             .format =
                                 static_cast<std::int16_t>(load_le16(h + 20))};
     }},
    {36,
     [](const unsigned char *h) {
         return load_le16(h + 22) == 2 && load_le32(h + 24) == 44100 &&
                load_le16(h + 34) == 16;
     },
     [](const unsigned char *h) {
         return header_error{
             .reason = header_error::not_cd_audio,
             .bits = static_cast<std::int16_t>(load_le16(h + 34)),
             .rate = static_cast<std::int32_t>(load_le32(h + 24)),
             .channels = static_cast<std::int16_t>(load_le16(h + 22))};
     }},
    {40, [](const unsigned char *h) { return load_le32(h + 36) == data_id; },
     [](const unsigned char *) {
         return header_error{.reason = header_error::no_data_here};
     }},
};

} // namespace

result<std::uint32_t, header_error> check_wav_header(const source &in)
{
    unsigned char header[wav_header_size];
    const auto got = read_full(in, header, sizeof header);
    if (!got)
        return header_error{.reason = header_error::unreadable,
                            .read_error = got.error()};
    for (const field_check &check : checks) {
        // The length is tested row by row, so a ten-byte text file is reported as not_riff, and
        // only one that starts with "RIFF" as cut_off.
        if (got.value() < check.end)
            return header_error{.reason = header_error::cut_off};
        if (!check.passes(header))
            return check.error(header);
    }
    // The rows reach no further than byte 40, so an input of 40 to 43 bytes passes them without a
    // whole data size.
    if (got.value() < wav_header_size)
        return header_error{.reason = header_error::cut_off};
    return load_le32(header + 40);
}

std::array<unsigned char, wav_header_size>
canonical_wav_header(std::uint32_t data_size)
{
    std::array<unsigned char, wav_header_size> header{};
    const auto put = [&](std::size_t at, const char *text) {
        for (std::size_t i = 0; i < 4; ++i)
            header[at + i] = static_cast<unsigned char>(text[i]);
    };
    const auto put32 = [&](std::size_t at, std::uint32_t value) {
        const auto bytes = store_le32(value);
        std::copy(bytes.begin(), bytes.end(), header.begin() + at);
    };
    put(0, "RIFF");
    // Counts what follows this field: the 36 header bytes left, then the samples, so 1000 sample
    // bytes give 1036.
    put32(4, 36 + data_size);
    put(8, "WAVE");
    put(12, "fmt ");
    put32(16, 16);
    // One store fills two 16-bit fields: the low half lands at 20, the high half at 22.
    put32(20, 1 | 2 << 16); // PCM, two channels
    put32(24, 44100);
    put32(28, 44100 * 4);
    put32(32, 4 | 16 << 16); // a frame's four bytes, 16 bits a sample
    put(36, "data");
    put32(40, data_size);
    return header;
}
