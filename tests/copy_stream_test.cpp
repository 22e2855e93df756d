/*
 * Runs the stream copiers over real files and pipes and compares what arrives with what was sent.
 * copy_through() does the work for the first two tests: it sets up both ends, feeds and drains
 * pipes from threads of their own, calls the copier it was handed and returns the output for
 * comparison. The remaining tests call copy_stream() directly, for sizes past 32 bits and for
 * failing reads and writes. Wherever a pipe is drained, its write end has to be closed before the
 * drainer is joined, since the drainer stops at end of file.
 */
#include "track/copy_stream.hpp"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "tests/support/byte_pipes.hpp"
#include "tests/support/same_bytes.hpp"
#include "tests/support/stream_ends.hpp"
#include "tests/support/succeeded.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_platform.hpp"
#include "tests/support/wav_builder.hpp"

namespace {

// A file opened for appending is a kind of its own because Linux's sendfile() and splice() refuse
// such an output, so a copier has to manage without them there.
enum class end_kind { file, pipe, appended_file };

const char *name_of(end_kind kind)
{
    switch (kind) {
    case end_kind::file:
        return "file";
    case end_kind::pipe:
        return "pipe";
    case end_kind::appended_file:
        return "file opened for appending";
    }
    return "?";
}

using copy_function = result<std::uint64_t> (*)(const source &, const sink &,
                                                std::uint64_t);

// Copies at most `most` bytes of `bytes` from offset `start` on, from an
// input of kind `from` to an output of kind `to`, and returns what arrived
// at the output. A pipe is fed `piece` bytes at a time.
std::string copy_through(copy_function copy, const std::string &bytes,
                         std::size_t start, end_kind from, end_kind to,
                         std::uint64_t most, std::size_t piece = 5000)
{
    temp_dir dir;
    // A pipe's two ends, or -1 for both.
    const auto pipe_if = [](bool wanted, int &read_end, int &write_end) {
        // An end that stays -1 tells the feeder or the drainer below that it has nothing to do, so
        // both threads can be started and joined whatever the kinds are.
        int fds[2] = {-1, -1};
        if (wanted) {
            EXPECT_EQ(make_pipe(fds), 0);
        }
        read_end = fds[0];
        write_end = fds[1];
    };
    int in_fd, feeder_fd;
    pipe_if(from == end_kind::pipe, in_fd, feeder_fd);
    if (from != end_kind::pipe) {
        write_file(dir / "in", bytes);
        // The file holds the bytes before `start` too, so a copier that began at offset 0 instead
        // of the descriptor's own position would be found out.
        in_fd = ::open((dir / "in").c_str(), O_RDONLY | O_BINARY);
        ::lseek(in_fd, static_cast<off_t>(start), SEEK_SET);
    }
    unique_fd in(in_fd);
    // A pipe's reader takes what has already gone past the start.
    std::thread feeder([&] {
        if (feeder_fd < 0)
            return;
        const std::string rest = bytes.substr(start);
        for (std::size_t done = 0; done < rest.size();) {
            // Written from a separate thread because a pipe holds a limited amount: a long input
            // would block here before the copy had begun to read.
            const long n =
                write_fd(feeder_fd, rest.data() + done,
                         std::min<std::size_t>(rest.size() - done, piece));
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::close(feeder_fd);
    });

    std::string arrived;
    int out_fd, drain_fd;
    pipe_if(to == end_kind::pipe, drain_fd, out_fd);
    if (to != end_kind::pipe) {
        // Eight bytes stand in the output beforehand and the copy is to go on after them. When
        // appending, the position set below doesn't matter, as each write goes to the end, which
        // is also offset 8.
        write_file(dir / "out", "MSU1head");
        out_fd = ::open((dir / "out").c_str(),
                        O_WRONLY | O_BINARY |
                            (to == end_kind::appended_file ? O_APPEND : 0));
        ::lseek(out_fd, 8, SEEK_SET);
    }
    // Has to run during the copy, or a full pipe would block the copier for good.
    std::thread drainer([&] {
        if (drain_fd < 0)
            return;
        char chunk[65536];
        long n;
        while ((n = read_fd(drain_fd, chunk, sizeof chunk)) > 0)
            arrived.append(chunk, static_cast<std::size_t>(n));
        ::close(drain_fd);
    });

    // Examined as the program examines its files, so that the kinds of
    // the two ends choose the kernel's way where there is one.
    const auto in_facts = examine(in.get());
    const auto out_facts = examine(out_fd);
    EXPECT_TRUE(in_facts && out_facts);
    const auto copied =
        copy(source{in.get(), "in", source::named,
                    in_facts ? in_facts.value() : unexamined},
             sink{out_fd, "out",
                  out_facts ? out_facts.value().kind : file_kind::other},
             most);
    // A failure is noted without leaving the function: the threads must still be joined, as
    // destroying a joinable std::thread ends the program.
    EXPECT_TRUE(succeeded(copied));
    ::close(out_fd);
    // What a limit left in the pipe, taken so that the feeder can finish.
    if (from == end_kind::pipe)
        read_rest(in.get());
    feeder.join();
    // `arrived` belongs to the drainer until this join, and may be read after it.
    drainer.join();
    const std::string got =
        to == end_kind::pipe ? arrived : read_file(dir / "out").substr(8);
    if (copied) {
        EXPECT_EQ(copied.value(), got.size()) << "the count of bytes copied";
    }
    return got;
}

TEST(CopyStream, EveryPathCopiesTheSameBytesAsThePlainLoop)
{
    const std::string bytes = sample_bytes(300000, 3) + "tail";
    for (const end_kind from : {end_kind::file, end_kind::pipe}) {
        for (const end_kind to :
             {end_kind::file, end_kind::pipe, end_kind::appended_file}) {
            // 44 bytes leave nothing to copy after the start, 45 leave one byte, and 8237 leave
            // 8193. For 44, the limit `length - 45` wraps round to the largest size_t, which is
            // just another limit past the end.
            for (const std::size_t length :
                 {44u, 45u, 44u + 8193u, static_cast<unsigned>(bytes.size())}) {
                // Everything, and limits short of the end, at it, and past.
                for (const std::uint64_t most :
                     {to_the_end, std::uint64_t{0}, std::uint64_t{1},
                      std::uint64_t{length - 45}, std::uint64_t{length - 44},
                      std::uint64_t{1} << 32}) {
                    SCOPED_TRACE(testing::Message()
                                 << name_of(from) << " to " << name_of(to)
                                 << ", " << length << " bytes, at most "
                                 << most);
                    const std::string input = bytes.substr(0, length);
                    // The smaller value is taken in 64 bits before the cast; a limit of 1 << 32
                    // cast first would become 0 where size_t has 32 bits.
                    const std::string expected = input.substr(
                        44, static_cast<std::size_t>(
                                std::min<std::uint64_t>(most, length - 44)));
                    EXPECT_TRUE(
                        same_bytes(expected, copy_through(copy_stream, input,
                                                          44, from, to, most)));
                    EXPECT_TRUE(
                        same_bytes(expected, copy_through(copy_by_buffer, input,
                                                          44, from, to, most)));
                }
            }
        }
    }
}

// copy_frames() in one call, counting the bytes it wrote.
result<std::uint64_t> copy_in_frames(const source &from, const sink &out,
                                     std::uint64_t most)
{
    // copy_frames() counts the bytes it holds back in `tail` as well, so they are taken off to
    // match what reached the output: of 4001 bytes, one stays in the tail and 4000 are counted.
    frame_tail tail;
    const auto copied = copy_frames(from, out, tail, most);
    if (!copied)
        return copied;
    return copied.value() - tail.count;
}

// A stream's last 1 to 3 bytes make no frame, whichever pieces its writer
// sends it in: none of them reaches the output.
TEST(CopyFrames, WritesWholeFramesOnly)
{
    const std::string bytes = sample_bytes(70000, 5) + "xyz";
    for (const end_kind to : {end_kind::file, end_kind::pipe}) {
        // Pieces of 1, 3 and 4097 bytes are not whole 4-byte frames, so a read can end inside one
        // and the rest has to be joined to it.
        for (const std::size_t piece : {1u, 3u, 4097u, 65536u}) {
            for (const std::size_t stray : {0u, 1u, 2u, 3u}) {
                for (const std::uint64_t most :
                     {to_the_end, std::uint64_t{4001}, std::uint64_t{4}}) {
                    SCOPED_TRACE(testing::Message()
                                 << "pipe to " << name_of(to)
                                 << " in pieces of " << piece << ", " << stray
                                 << " stray bytes, at most " << most);
                    const std::string input = bytes.substr(
                        0, 44 + (piece == 1 ? 4000 : 200000) + stray);
                    // The limit can cut a frame as well as the end of the input can: at most 4001
                    // of a longer input gives 4001 % 4 = 1, so 4000 bytes are expected.
                    const std::size_t length = static_cast<std::size_t>(
                        std::min<std::uint64_t>(most, input.size() - 44));
                    EXPECT_TRUE(same_bytes(
                        input.substr(44, length - length % 4),
                        copy_through(copy_in_frames, input, 44, end_kind::pipe,
                                     to, most, piece)));
                }
            }
        }
    }
}

#ifndef _WIN32
// Sparse files, /dev/full and reading a folder are POSIX matters.
TEST(CopyStream, CopiesPastFourGibibytes)
{
    // Built for large files on every system, 32-bit ones too.
    static_assert(sizeof(off_t) == 8);
    // A sparse file: only its first and last bytes take room on the disk.
    temp_dir dir;
    // The copy is 4294971348 bytes long, which a 32-bit count would take for 4052.
    const off_t size = (off_t{4} << 30) + 4096;
    {
        unique_fd file(::open((dir / "big").c_str(), O_WRONLY | O_CREAT, 0644));
        ASSERT_EQ(::pwrite(file.get(), "first", 5, 44), 5);
        // Stretches the file with a hole up to its last four bytes; writing those brings it to
        // exactly `size`.
        ASSERT_EQ(::ftruncate(file.get(), size - 4), 0);
        ASSERT_EQ(::pwrite(file.get(), "last", 4, size - 4), 4);
    }
    unique_fd in(::open((dir / "big").c_str(), O_RDONLY));
    ASSERT_EQ(::lseek(in.get(), 44, SEEK_SET), 44);
    int fds[2];
    ASSERT_EQ(make_pipe(fds), 0);
    stream_ends arrived(5);
    std::thread drainer([&] {
        // Static, to keep a mebibyte off the thread's stack; no other thread uses it.
        static char chunk[1 << 20];
        ssize_t n;
        while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0)
            arrived.append(chunk, static_cast<std::size_t>(n));
        ::close(fds[0]);
    });
    EXPECT_TRUE(succeeded(copy_stream(source{in.get(), "big", source::named},
                                      sink{fds[1], "pipe"})));
    ::close(fds[1]);
    drainer.join();
    EXPECT_EQ(arrived.size(), static_cast<unsigned long long>(size - 44));
    EXPECT_EQ(arrived.head(), "first");
    // The five bytes kept from the end are one zero from the hole and then "last".
    EXPECT_EQ(arrived.tail().substr(1), "last");
}

TEST(CopyStream, ReturnsTheFirstFailedReadOrWrite)
{
    temp_dir dir;
    // A folder can be opened for reading, but read() on it fails with EISDIR, which gives a failed
    // read without any fault being injected.
    unique_fd directory(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    unique_fd out(::open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0644));
    const auto read_error =
        copy_stream(source{directory.get(), "music", source::named},
                    sink{out.get(), "out"});
    ASSERT_FALSE(read_error);
    EXPECT_EQ(read_error.error().way, io_error::reading);
    EXPECT_STREQ(read_error.error().name, "music");
    EXPECT_EQ(read_error.error().errno_value, EISDIR);

    // The input must not be empty, or there would be nothing to write and so no write to fail.
    write_file(dir / "in", sample_bytes(10));
    unique_fd in(::open((dir / "in").c_str(), O_RDONLY));
    // Linux's /dev/full opens like any file and fails each write with ENOSPC. Where it is missing,
    // the read half above has already been checked.
    unique_fd full(::open("/dev/full", O_WRONLY));
    if (!full)
        GTEST_SKIP() << "no /dev/full here";
    const auto write_error = copy_stream(source{in.get(), "in", source::named},
                                         sink{full.get(), "/dev/full"});
    ASSERT_FALSE(write_error);
    EXPECT_EQ(write_error.error().way, io_error::writing);
    EXPECT_STREQ(write_error.error().name, "/dev/full");
    EXPECT_EQ(write_error.error().errno_value, ENOSPC);
}

#endif

} // namespace
