#include "wav/wav_header.hpp"

#include <cassert>
#include <cstddef>

#include "io/little_endian.hpp"

namespace {

constexpr std::uint32_t riff_id = 0x46464952; // "RIFF"
constexpr std::uint32_t data_id = 0x61746164; // "data"

using field_result = result<std::uint32_t, header_error>;

// Reads the header's fields in order and keeps track of the offset, so that
// skipping ahead can seek where the input allows it.
class header_reader {
  public:
    explicit header_reader(const source &in) : in_(in) {}

    // The next `size` bytes, 2 or 4, as a little-endian number.
    field_result read(std::size_t size)
    {
        unsigned char field[4];
        const auto got = read_bytes(field, size);
        if (!got)
            return got.error();
        return size == 2 ? load_le16(field) : load_le32(field);
    }

    // Moves forward to `offset`, within the header: by a seek where the
    // input allows it, otherwise by reading and dropping the bytes in
    // between.
    result<void, header_error> skip_to(std::uint32_t offset)
    {
        assert(offset >= offset_ && offset <= wav_header_size);
        if (in_.origin != source::standard_input && seek(in_, offset)) {
            offset_ = offset;
            return {};
        }
        unsigned char discard[wav_header_size];
        return read_bytes(discard, offset - offset_);
    }

  private:
    const source &in_;
    std::uint32_t offset_ = 0;

    result<void, header_error> read_bytes(unsigned char *bytes,
                                          std::size_t size)
    {
        const auto got = read_full(in_, bytes, size);
        if (!got)
            return header_error{.reason = header_error::unreadable,
                                .read_error = got.error()};
        offset_ += static_cast<std::uint32_t>(got.value());
        if (got.value() < size)
            return header_error{.reason = header_error::cut_off};
        return {};
    }
};

} // namespace

result<std::uint32_t, header_error> check_wav_header(const source &in)
{
    header_reader header(in);

    const auto chunk_id = header.read(4);
    if (!chunk_id)
        return chunk_id;
    if (chunk_id.value() != riff_id)
        return header_error{.reason = header_error::not_riff,
                            .riff_id = chunk_id.value()};

    if (const auto skipped = header.skip_to(wav_offset::format); !skipped)
        return skipped.error();
    const auto format = header.read(2);
    if (!format)
        return format;
    if (format.value() != 1)
        return header_error{.reason = header_error::not_pcm,
                            .format =
                                static_cast<std::int16_t>(format.value())};

    const auto channels = header.read(2);
    if (!channels)
        return channels;
    const auto rate = header.read(4);
    if (!rate)
        return rate;
    if (const auto skipped = header.skip_to(wav_offset::bits); !skipped)
        return skipped.error();
    const auto bits = header.read(2);
    if (!bits)
        return bits;
    if (channels.value() != 2 || rate.value() != 44100 || bits.value() != 16)
        return header_error{.reason = header_error::not_cd_audio,
                            .bits = static_cast<std::int16_t>(bits.value()),
                            .rate = static_cast<std::int32_t>(rate.value()),
                            .channels =
                                static_cast<std::int16_t>(channels.value())};

    const auto data = header.read(4);
    if (!data)
        return data;
    if (data.value() != data_id)
        return header_error{.reason = header_error::no_data_here};
    return header.read(4);
}
