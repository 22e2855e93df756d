#include "wav/wav_header.hpp"

#include <cstddef>
#include <unistd.h>

#include "io/little_endian.hpp"
#include "io/report.hpp"

namespace {

constexpr std::uint32_t riff_id = 0x46464952; // "RIFF"
constexpr std::uint32_t data_id = 0x61746164; // "data"

// Reads the header's fields in order and keeps track of the offset, so that
// skipping ahead can seek where the input allows it.
class header_reader {
  public:
    explicit header_reader(const source &in) : in_(in) {}

    // Reads the next `size` bytes into `field`. Prints the reason and
    // returns false when they could not all be read.
    bool read(unsigned char *field, std::size_t size)
    {
        const read_result got = read_full(in_, field, size);
        offset_ += got.count;
        if (got.error) {
            report_io_error(*got.error);
            return false;
        }
        if (got.count < size) {
            report("Incomplete header: input ends before byte 44");
            return false;
        }
        return true;
    }

    std::optional<std::uint16_t> read16()
    {
        unsigned char field[2];
        if (!read(field, sizeof field))
            return std::nullopt;
        return load_le16(field);
    }

    std::optional<std::uint32_t> read32()
    {
        unsigned char field[4];
        if (!read(field, sizeof field))
            return std::nullopt;
        return load_le32(field);
    }

    // Moves forward to `offset`: by a seek where the input allows it,
    // otherwise by reading and discarding the bytes in between.
    bool skip_to(std::size_t offset)
    {
        if (!in_.is_stdin &&
            ::lseek(in_.fd, static_cast<off_t>(offset), SEEK_SET) >= 0) {
            offset_ = offset;
            return true;
        }
        unsigned char discard[wav_header_size];
        return read(discard, offset - offset_);
    }

  private:
    const source &in_;
    std::size_t offset_ = 0;
};

} // namespace

std::optional<std::uint32_t> check_wav_header(const source &in)
{
    header_reader header(in);

    const auto chunk_id = header.read32();
    if (!chunk_id)
        return std::nullopt;
    if (*chunk_id != riff_id) {
        report("Incorrect header: Invalid format or endianness\n"
               "Value was: 0x%x",
               *chunk_id);
        return std::nullopt;
    }

    if (!header.skip_to(20))
        return std::nullopt;
    const auto format = header.read16();
    if (!format)
        return std::nullopt;
    if (*format != 1) {
        report("Not in PCM format! (format was: %d)",
               static_cast<std::int16_t>(*format));
        return std::nullopt;
    }

    const auto channels = header.read16();
    if (!channels)
        return std::nullopt;
    const auto rate = header.read32();
    if (!rate || !header.skip_to(34))
        return std::nullopt;
    const auto bits = header.read16();
    if (!bits)
        return std::nullopt;
    if (*channels != 2 || *rate != 44100 || *bits != 16) {
        report("Not in 16bit 44.1kHz stereo!\n"
               "Got instead: %dbit, %dHz, %dch",
               static_cast<std::int16_t>(*bits),
               static_cast<std::int32_t>(*rate),
               static_cast<std::int16_t>(*channels));
        return std::nullopt;
    }

    const auto data = header.read32();
    if (!data)
        return std::nullopt;
    if (*data != data_id) {
        report("Sample data not where expected!");
        return std::nullopt;
    }
    return header.read32();
}
