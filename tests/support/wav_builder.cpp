/*
 * Builds WAVE files and tracks as strings in memory, with numbers stored low byte first on any
 * machine. make_wav joins the fields in file order and checks none of them, so a test can also
 * build a malformed header.
 */
#include "tests/support/wav_builder.hpp"

#include <algorithm>

namespace {

std::string le16(std::uint16_t value)
{
    return {static_cast<char>(value), static_cast<char>(value >> 8)};
}

} // namespace

std::string le32(std::uint32_t value)
{
    return {static_cast<char>(value), static_cast<char>(value >> 8),
            static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
}

std::string make_wav(const wav_fields &f)
{
    std::string body = le32(f.form_type) + le32(f.fmt_id) + le32(f.fmt_size) +
                       le16(f.format) + le16(f.channels) + le32(f.rate) +
                       le32(f.byte_rate) + le16(f.block_align) + le16(f.bits) +
                       f.fmt_extra + f.between + le32(f.data_id) +
                       le32(f.data_size.value_or(
                           static_cast<std::uint32_t>(f.samples.size()))) +
                       f.samples + f.trailer;
    // Counts what follows the RIFF size field: 36 bytes plus the samples when nothing extra is
    // added.
    const auto size = static_cast<std::uint32_t>(body.size());
    return le32(f.riff_id) + le32(f.riff_size.value_or(size)) + body;
}

std::string sample_bytes(std::size_t frames, unsigned seed)
{
    std::string bytes(frames * 4, '\0');
    // 7 shares no factor with 256, so 256 bytes in a row take each value once.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + seed) % 256);
    // Line ends and the DOS end-of-file mark, as a text-mode stream would
    // change them.
    const std::string text_mode_bait("\r\n\x1a\n\0\r\r\n", 8);
    // Overwrites instead of inserting, so the length stays frames * 4; one frame takes just the
    // first 4 bytes.
    bytes.replace(0, std::min(bytes.size(), text_mode_bait.size()),
                  text_mode_bait, 0,
                  std::min(bytes.size(), text_mode_bait.size()));
    return bytes;
}

std::string wav_of(std::size_t frames, unsigned seed)
{
    return make_wav({.samples = sample_bytes(frames, seed)});
}

std::string track(std::uint32_t loop_point, const std::string &samples)
{
    return "MSU1" + le32(loop_point) + samples;
}
