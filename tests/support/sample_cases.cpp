/*
 * Builds a table of WAVE byte strings, each paired with the samples expected when the length is
 * known beforehand and when the input is a stream. The fixture builder lays out the input, while
 * the expected bytes are cut from the same few shared strings, so the two can't drift apart. A
 * separate helper reads the size back out of a finished header.
 */
#include "tests/support/sample_cases.hpp"

#include "io/little_endian.hpp"
#include "tests/support/wav_builder.hpp"

namespace {

std::vector<sample_case> make_cases()
{
    const std::string s = sample_bytes(1000, 2);
    // These 12 bytes make 3 frames, so where the declared size is no real one and they count as
    // samples, 1000 frames become 1003.
    const std::string list = "LIST" + le32(4) + "INFO"; // whole frames
    // The first 4 of these 5 bytes fill frame 1001; the fifth is dropped.
    const std::string junk = "\x01\x02\x03\x04\x05";
    // Ends 2 bytes into a frame: 3998 bytes hold 999 whole frames, or 3996 bytes.
    const std::string cut = s.substr(0, 3998);
    const std::string many = sample_bytes(100003, 9);
    return {
        {"header only", make_wav({}), "", 0, ""},
        {"samples only", make_wav({.samples = s}), s, 1000, s},
        {"many buffers", make_wav({.samples = many}), many, 100003, many},
        {"a chunk behind the samples",
         make_wav({.samples = s, .trailer = list}), s, 1000, s},
        {"a chunk id that ends the file",
         make_wav({.samples = s, .trailer = "LIST"}), s, 1000, s},
        {"bytes that are no chunk id",
         make_wav({.samples = s, .trailer = junk}), s + junk.substr(0, 4), 1001,
         s + junk.substr(0, 4)},
        // From a stream too, the track ends on a whole frame.
        {"1 stray byte", make_wav({.samples = s, .trailer = "x"}), s, 1000, s},
        {"2 stray bytes", make_wav({.samples = s, .trailer = "xy"}), s, 1000,
         s},
        {"3 stray bytes", make_wav({.samples = s, .trailer = "xyz"}), s, 1000,
         s},
        {"3 stray bytes, like a cut chunk id",
         make_wav({.samples = s, .trailer = "LIS"}), s, 1000, s},
        {"size not a multiple of 4",
         make_wav({.samples = s + "xy", .trailer = list}), s, 1000, s},
        {"a chunk behind a cut frame",
         make_wav({.samples = cut, .trailer = list}), s.substr(0, 3996), 999,
         s.substr(0, 3996)},
        {"size 0", make_wav({.data_size = 0, .samples = s, .trailer = list}),
         s + list, 1003, s + list},
        {"size FF FF FF FF",
         make_wav({.data_size = 0xFFFFFFFF, .samples = s, .trailer = list}),
         s + list, 1003, s + list},
        {"sox's size 7F FF F0 00",
         make_wav({.data_size = 0x7FFFF000, .samples = s, .trailer = list}),
         s + list, 1003, s + list},
        {"cut off", make_wav({.data_size = 1 << 20, .samples = s}), s, 1000, s},
        {"cut off inside a frame",
         make_wav({.data_size = 1 << 20, .samples = s + "xyz"}), s, 1000, s},
    };
}

} // namespace

const std::vector<sample_case> &sample_cases()
{
    // Built on the first call and kept until the program ends, so references to it stay valid.
    static const std::vector<sample_case> cases = make_cases();
    return cases;
}

std::uint32_t declared_size(const std::string &wav)
{
    // The offset fits the canonical 44-byte header alone; fmt_extra or between would move the
    // field. `wav` must hold at least 44 bytes.
    return load_le32(reinterpret_cast<const unsigned char *>(wav.data()) + 40);
}
