/*
 * Checks which four-byte ids is_chunk_id accepts and what plan_samples decides for two kinds of
 * input. For a named file the plan must give an exact length; for a pipe the length stays empty
 * and the plan says only whether to look behind the declared size. Both plan tests start just
 * behind the first 44 bytes and check that planning leaves the read position there.
 */
#include "wav/samples.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "io/little_endian.hpp"
#include "tests/support/byte_pipes.hpp"
#include "tests/support/sample_cases.hpp"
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
    // 0x7F and 0x1F lie one step outside the tilde (0x7E) and the space (0x20) accepted above.
    for (const char *other :
         {"LIS\x7f", "\x1fIST", "LI\x80T", "\xff\xff\xff\xff"})
        EXPECT_FALSE(
            is_chunk_id(reinterpret_cast<const unsigned char *>(other)))
            << other;
}

TEST(PlanSamples, AFileEndsAtAChunkBehindItsDataInWholeFrames)
{
    temp_dir dir;
    for (const sample_case &c : sample_cases()) {
        write_file(dir / "in.wav", c.wav);
        // Without O_BINARY, Windows would translate line-end bytes among the samples.
        unique_fd fd(::open((dir / "in.wav").c_str(), O_RDONLY | O_BINARY));
        ASSERT_EQ(::lseek(fd.get(), 44, SEEK_SET), 44);
        const std::uint32_t declared = declared_size(c.wav);
        const source in{fd.get(), "in.wav", source::named,
                        examine(fd.get()).value()};
        const auto got = plan_samples(in, declared);
        ASSERT_TRUE(succeeded(got)) << c.name;
        EXPECT_EQ(got.value().declared_size, declared) << c.name;
        EXPECT_EQ(got.value().length, c.known.size()) << c.name;
        EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 44)
            << c.name << ": the input must stay where it was";
    }
}

TEST(PlanSamples, LeavesAStreamToTheCopyAndItsRule)
{
    // The sizes that writers put into a stream whose length they don't know
    // mean "to the end"; any other is looked behind for a chunk.
    const struct {
        // 0x7FFFEFFC and 0xFFFFFFFE sit just below two placeholders, so a range check in place of
        // exact matches would fail here.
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
        // A pipe can't seek back, so counting what remains shows whether planning took a byte: all
        // 40 behind the header must still come out.
        EXPECT_EQ(read_rest(in.get()).size(), 40u) << "nothing may be read";
    }
}

} // namespace
