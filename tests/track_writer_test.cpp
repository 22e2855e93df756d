/*
 * Runs write_track() on real files and pipes and compares what lands in out.pcm, or the error it
 * returns, with what is expected. A finished track is "MSU1", four bytes of loop point, the
 * intro's samples if there is an intro, then the main input's. The tests leave each descriptor
 * where its samples start before wrapping it in a track_part, because the copy begins wherever the
 * descriptor stands.
 */
#include "track/track_writer.hpp"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <unistd.h>

#include "tests/support/byte_pipes.hpp"
#include "tests/support/same_bytes.hpp"
#include "tests/support/sample_cases.hpp"
#include "tests/support/succeeded.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_platform.hpp"
#include "tests/support/wav_builder.hpp"

namespace {

// A file in `dir` holding `bytes`, opened for reading and standing at
// `offset`.
unique_fd open_at(const temp_dir &dir, const std::string &name,
                  const std::string &bytes, off_t offset)
{
    write_file(dir / name, bytes);
    unique_fd fd(::open((dir / name).c_str(), O_RDONLY | O_BINARY));
    // EXPECT is used because ASSERT cannot leave a function that returns a value. A failed open is
    // noticed here too, as lseek() on a bad descriptor returns -1.
    EXPECT_EQ(::lseek(fd.get(), offset, SEEK_SET), offset);
    return fd;
}

unique_fd create(const std::string &path)
{
    // O_TRUNC matters in the loops, which reuse one out.pcm: the end of a longer earlier track
    // would otherwise stay behind a shorter one.
    return unique_fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0644));
}

TEST(WriteTrack, StoresTheLoopPointLittleEndian)
{
    temp_dir dir;
    const struct {
        std::int32_t loop_point;
        // Values with zero bytes pass their length, since a bare literal ends at its first zero:
        // "\x10\0\0\0" would give one byte instead of four.
        std::string bytes;
    } cases[] = {
        {0, std::string(4, '\0')},
        {16, std::string("\x10\0\0\0", 4)},
        {-1, "\xFF\xFF\xFF\xFF"},
        {0x12345678, "\x78\x56\x34\x12"},
        {std::numeric_limits<std::int32_t>::min(),
         std::string("\0\0\0\x80", 4)},
    };
    for (const auto &c : cases) {
        // The file is a header without samples, opened at its end, so the whole output is the
        // eight bytes that come before any samples.
        unique_fd in = open_at(dir, "in.wav", make_wav({}), 44);
        unique_fd out = create(dir / "out.pcm");
        const track_part main_input{source{in.get(), "in.wav", source::named},
                                    {0, std::nullopt, false}};
        EXPECT_TRUE(
            succeeded(write_track(sink{out.get(), "out.pcm"}, std::nullopt,
                                  c.loop_point, nullptr, main_input)));
        EXPECT_TRUE(same_bytes("MSU1" + c.bytes, read_file(dir / "out.pcm")))
            << "loop point " << c.loop_point;
    }
}

TEST(WriteTrack, CopiesTheIntroThenTheMainInputFromWhereTheyStand)
{
    temp_dir dir;
    // More than one buffer's worth, and not a multiple of it; the lengths
    // stop short of what follows.
    const std::string intro = sample_bytes(5000, 1);
    const std::string main = sample_bytes(3001, 2);
    // Offset 6 skips "header" and offset 3 below skips "hdr". A copy that rewound its input would
    // bring those bytes into the track, and one that ignored the given length would bring in
    // "LIST" or "xy".
    unique_fd intro_fd =
        open_at(dir, "intro.wav", "header" + intro + "LIST", 6);
    unique_fd main_fd = open_at(dir, "in.wav", "hdr" + main + "xy", 3);
    unique_fd out = create(dir / "out.pcm");
    const track_part intro_part{
        source{intro_fd.get(), "intro.wav", source::named},
        {0, intro.size(), false}};
    const track_part main_part{source{main_fd.get(), "in.wav", source::named},
                               {0, main.size(), false}};
    EXPECT_TRUE(succeeded(write_track(sink{out.get(), "out.pcm"}, std::nullopt,
                                      7, &intro_part, main_part)));
    EXPECT_TRUE(same_bytes(track(7, intro + main), read_file(dir / "out.pcm")));
}

// A file whose length was measured before the copy, and that ends before
// it, has lost samples since: the track would be short, or misaligned
// behind an intro.
TEST(WriteTrack, AFileThatGotShorterThanMeasuredIsAFailedRead)
{
    temp_dir dir;
    const std::string samples = sample_bytes(100, 4);
    for (const bool as_intro : {false, true}) {
        SCOPED_TRACE(as_intro ? "intro" : "main input");
        // Both files hold the same samples, so only the name in the error tells which input was
        // blamed.
        unique_fd short_fd = open_at(dir, "short.wav", "hdr" + samples, 3);
        unique_fd whole_fd = open_at(dir, "whole.wav", "hdr" + samples, 3);
        unique_fd out = create(dir / "out.pcm");
        // After "hdr" the file holds 100 bytes, but the part claims 104, one four-byte frame too
        // many.
        const track_part cut{source{short_fd.get(), "short.wav", source::named},
                             {0, samples.size() + 4, false}};
        const track_part whole{
            source{whole_fd.get(), "whole.wav", source::named},
            {0, samples.size(), false}};
        const auto written =
            write_track(sink{out.get(), "out.pcm"}, std::nullopt, 0,
                        as_intro ? &cut : nullptr, as_intro ? whole : cut);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().way, io_error::reading);
        EXPECT_STREQ(written.error().name, "short.wav");
        EXPECT_EQ(written.error().reason, io_error::got_shorter);
    }
}

TEST(WriteTrack, EndsAStreamAtAChunkBehindTheDeclaredData)
{
    temp_dir dir;
    for (const sample_case &c : sample_cases()) {
        SCOPED_TRACE(c.name);
        // The pipe starts behind the 44-byte header, as if that had already been read; the
        // declared size is taken from the complete bytes instead.
        const fed_pipe in(c.wav.substr(44));
        unique_fd out = create(dir / "out.pcm");
        const source stream{in.read_end(), "stdin", source::standard_input};
        const auto plan = plan_samples(stream, declared_size(c.wav));
        ASSERT_TRUE(succeeded(plan));
        const track_part part{stream, plan.value()};
        EXPECT_TRUE(succeeded(write_track(sink{out.get(), "out.pcm"},
                                          std::nullopt, 0, nullptr, part)));
        EXPECT_TRUE(
            same_bytes(track(0, c.streamed), read_file(dir / "out.pcm")));
        EXPECT_EQ(read_rest(in.read_end()), "")
            << "the input must be read to its end";
    }
}

} // namespace
