#include "wav/samples.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "io/little_endian.hpp"
#include "tests/support/byte_pipes.hpp"
#include "tests/support/succeeded.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_platform.hpp"
#include "tests/support/wav_builder.hpp"

namespace {

TEST(IsChunkId, TakesPrintableAsciiOnly)
{
    for (const char *id : {"LIST", "id3 ", "_PMX", "cue ", "    ", "~~~~"})
        EXPECT_TRUE(is_chunk_id(reinterpret_cast<const unsigned char *>(id)))
            << id;
    for (const char *other :
         {"LIS\x7f", "\x1fIST", "LI\x80T", "\xff\xff\xff\xff"})
        EXPECT_FALSE(
            is_chunk_id(reinterpret_cast<const unsigned char *>(other)))
            << other;
}

TEST(PlanSamples, AFileEndsAtAChunkBehindItsDataInWholeFrames)
{
    temp_dir dir;
    const std::string samples = sample_bytes(100);
    const std::string list = "LIST" + le32(4) + "INFO";
    const struct {
        const char *name;
        std::string wav;
        std::uint64_t length;
    } cases[] = {
        {"holds what it declares", make_wav({.samples = samples}), 400},
        {"a chunk follows", make_wav({.samples = samples, .trailer = list}),
         400},
        {"bytes that are no chunk id",
         make_wav({.samples = samples, .trailer = "\x01\x02\x03\x04\x05"}),
         404},
        {"1 stray byte", make_wav({.samples = samples, .trailer = "x"}), 400},
        {"2 stray bytes", make_wav({.samples = samples, .trailer = "xy"}), 400},
        {"3 stray bytes, like a cut chunk id",
         make_wav({.samples = samples, .trailer = "LIS"}), 400},
        {"size not a multiple of 4, then a chunk",
         make_wav({.samples = samples + "xy", .trailer = list}), 400},
        {"size 0 means to the end",
         make_wav({.data_size = 0, .samples = samples, .trailer = list}), 412},
        {"unknown size",
         make_wav(
             {.data_size = 0xFFFFFFFF, .samples = samples, .trailer = list}),
         412},
        {"sox's unknown size",
         make_wav({.data_size = 0x7FFFF000, .samples = samples}), 400},
        {"cut off", make_wav({.data_size = 4000, .samples = samples}), 400},
        {"cut off inside a frame",
         make_wav({.data_size = 4000, .samples = samples + "xyz"}), 400},
        {"header only", make_wav({.data_size = 40}), 0},
    };
    for (const auto &c : cases) {
        write_file(dir / "in.wav", c.wav);
        unique_fd fd(::open((dir / "in.wav").c_str(), O_RDONLY | O_BINARY));
        ASSERT_EQ(::lseek(fd.get(), 44, SEEK_SET), 44);
        const std::uint32_t declared = load_le32(
            reinterpret_cast<const unsigned char *>(c.wav.data()) + 40);
        const source in{fd.get(), "in.wav", source::named,
                        examine(fd.get()).value()};
        const auto got = plan_samples(in, declared);
        ASSERT_TRUE(succeeded(got)) << c.name;
        EXPECT_EQ(got.value().declared_size, declared) << c.name;
        EXPECT_EQ(got.value().length, c.length) << c.name;
        EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 44)
            << c.name << ": the input must stay where it was";
    }
}

TEST(PlanSamples, LeavesAStreamToTheCopyAndItsRule)
{
    // The sizes that writers put into a stream whose length they don't know
    // mean "to the end"; any other is looked behind for a chunk.
    const struct {
        std::uint32_t declared;
        bool look_behind;
    } cases[] = {
        {40, true},         {1, true},           {0x7FFFEFFC, true},
        {0, false},         {0x7FFFF000, false}, {0xFFFFFFFF, false},
        {0xFFFFFFFE, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "declared size " << c.declared);
        unique_fd in(pipe_holding(wav_of(10).substr(44)));
        const auto got = plan_samples(
            source{in.get(), "stdin", source::standard_input}, c.declared);
        ASSERT_TRUE(succeeded(got));
        EXPECT_EQ(got.value().declared_size, c.declared);
        EXPECT_EQ(got.value().length, std::nullopt);
        EXPECT_EQ(got.value().look_behind_declared, c.look_behind);
        EXPECT_EQ(is_placeholder(c.declared), !c.look_behind);
        EXPECT_EQ(read_rest(in.get()).size(), 40u) << "nothing may be read";
    }
}

} // namespace
