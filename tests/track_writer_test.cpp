#include "track/track_writer.hpp"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <unistd.h>

#include "same_bytes.hpp"
#include "temp_dir.hpp"
#include "test_platform.hpp"
#include "wav_builder.hpp"

namespace {

// A file in `dir` holding `bytes`, opened for reading and standing at
// `offset`.
unique_fd open_at(const temp_dir &dir, const std::string &name,
                  const std::string &bytes, off_t offset)
{
    write_file(dir / name, bytes);
    unique_fd fd(::open((dir / name).c_str(), O_RDONLY | O_BINARY));
    EXPECT_EQ(::lseek(fd.get(), offset, SEEK_SET), offset);
    return fd;
}

unique_fd create(const std::string &path)
{
    return unique_fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0644));
}

TEST(WriteTrack, StoresTheLoopPointLittleEndian)
{
    temp_dir dir;
    const struct {
        std::int32_t loop_point;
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
        unique_fd in = open_at(dir, "in.wav", make_wav({}), 44);
        unique_fd out = create(dir / "out.pcm");
        EXPECT_EQ(write_track(sink{out.get(), "out.pcm"}, c.loop_point, nullptr,
                              source{in.get(), "in.wav", false}),
                  std::nullopt);
        EXPECT_TRUE(same_bytes("MSU1" + c.bytes, read_file(dir / "out.pcm")))
            << "loop point " << c.loop_point;
    }
}

TEST(WriteTrack, CopiesTheIntroThenTheMainInputFromWhereTheyStand)
{
    temp_dir dir;
    // More than one buffer's worth, and not a multiple of it.
    const std::string intro = sample_bytes(5000, 1) + "LIST" + le32(2) + "ab";
    const std::string main = sample_bytes(3001, 2);
    unique_fd intro_fd = open_at(dir, "intro.wav", "header" + intro, 6);
    unique_fd main_fd = open_at(dir, "in.wav", "hdr" + main, 3);
    unique_fd out = create(dir / "out.pcm");
    const source intro_source{intro_fd.get(), "intro.wav", false};
    EXPECT_EQ(write_track(sink{out.get(), "out.pcm"}, 7, &intro_source,
                          source{main_fd.get(), "in.wav", false}),
              std::nullopt);
    EXPECT_TRUE(same_bytes("MSU1" + le32(7) + intro + main,
                           read_file(dir / "out.pcm")));
}

} // namespace
