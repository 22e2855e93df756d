// Runs in the surroundings users' systems put the program in: unusual
// inputs, huge inputs, and many runs at once.
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "io/file.hpp"
#include "tests/support/messages.hpp"
#include "tests/support/run_zavrick.hpp"
#include "tests/support/same_bytes.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wav_builder.hpp"

namespace {

#ifndef _WIN32
// Named pipes, device files, permissions and sparse files are POSIX
// matters.

TEST(HostileInput, NamedPipeNullDeviceAndUnreadableFile)
{
    temp_dir dir;
    const std::string samples = sample_bytes(70000, 8);
    const std::string wav = make_wav({.samples = samples});

    // A named pipe can't seek: its header is read, and its samples copied,
    // from the pipe.
    ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
    std::thread writer([&] {
        const int fd = ::open((dir / "fifo.wav").c_str(), O_WRONLY);
        for (std::size_t done = 0; fd >= 0 && done < wav.size();) {
            const ssize_t n = ::write(fd, wav.data() + done, wav.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    const run_result fifo = run_zavrick({dir / "fifo.wav"});
    writer.join();
    EXPECT_EQ(fifo.status, 0);
    EXPECT_EQ(fifo.err, "");
    EXPECT_TRUE(same_bytes(track(0, samples), fifo.out));

    const run_result null = run_zavrick({"/dev/null"});
    EXPECT_EQ(null.status, 1);
    EXPECT_EQ(null.err, incomplete_header +
                            "zavrick: Input WAV data did not validate.\n");
}

TEST(HostileInput, FileWithoutReadPermission)
{
    temp_dir dir;
    write_file(dir / "locked.wav", wav_of(10));
    ASSERT_EQ(::chmod((dir / "locked.wav").c_str(), 0200), 0);
    const run_result locked =
        run_zavrick({dir / "locked.wav"}, {.obey_permissions = true});
    if (locked.status == 126)
        GTEST_SKIP() << "root's power to read any file can't be dropped here";
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(locked.err, "zavrick: can't open " + dir / "locked.wav" + "\n");
}

// Writes a WAVE file of unknown length whose samples, `samples` bytes,
// begin with "head" and end with "tail". Sparse: only the header and the
// marked ends take room on the disk.
void write_sparse_wav(const std::string &path, off_t samples)
{
    const std::string header = make_wav({.data_size = 0xFFFFFFFF});
    unique_fd fd(::open(path.c_str(), O_WRONLY | O_CREAT, 0644));
    ASSERT_TRUE(fd);
    ASSERT_EQ(::write(fd.get(), header.data(), 44), 44);
    ASSERT_EQ(::write(fd.get(), "head", 4), 4);
    ASSERT_EQ(::ftruncate(fd.get(), 44 + samples - 4), 0);
    ASSERT_EQ(::pwrite(fd.get(), "tail", 4, 44 + samples - 4), 4);
}

TEST(HostileInput, InputLargerThanFiveGibibytes)
{
    temp_dir dir;
    const off_t samples = (off_t{5} << 30) + 8;
    write_sparse_wav(dir / "huge.wav", samples);
    const run_result got = run_zavrick({dir / "huge.wav"}, {.out_limit = 12});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out_size, 8 + static_cast<unsigned long long>(samples));
    EXPECT_EQ(got.out, track(0, "head"));
    EXPECT_EQ(got.out_tail.substr(8), "tail");
}

off_t size_of(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(Signals, EmptyTheOutputFileAndEndTheRunByTheSignal)
{
    temp_dir dir;
    write_sparse_wav(dir / "huge.wav", off_t{4} << 30);
    const std::string out = dir / "out.pcm";
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const char *output : {"-o", "standard output"}) {
            const bool named = output[0] == '-';
            SCOPED_TRACE(testing::Message()
                         << "signal " << signal << ", into " << output);
            ::unlink(out.c_str());
            std::vector<std::string> args{dir / "huge.wav"};
            run_options options;
            if (named)
                args.insert(args.begin(), {"-o", out});
            else
                options.stdout_file = out;
            // The signal comes once the copy is well under way.
            options.meanwhile = [&](int pid) {
                for (int tries = 0; size_of(out) < (1 << 20); ++tries) {
                    ASSERT_LT(tries, 60000) << "the track does not grow";
                    ::usleep(1000);
                }
                ::kill(pid, signal);
            };
            const run_result got = run_zavrick(args, options);
            EXPECT_EQ(got.status, 128 + signal);
            EXPECT_EQ(got.err, "");
            if (named) {
                EXPECT_EQ(size_of(out), 0) << "a half track survived";
            } else {
                EXPECT_GE(size_of(out), 1 << 20)
                    << "standard output is the caller's";
            }
        }
    }
}

#endif

TEST(HostileInput, FiftyConversionsAtOnceIntoOneFolder)
{
    temp_dir dir;
    constexpr int runs = 50;
    for (int i = 0; i < runs; ++i)
        write_file(dir / ("in" + std::to_string(i) + ".wav"),
                   make_wav({.samples = sample_bytes(20000, i)}));
    std::vector<run_result> results(runs);
    std::vector<std::thread> threads;
    for (int i = 0; i < runs; ++i) {
        threads.emplace_back([&, i] {
            const std::string n = std::to_string(i);
            results[static_cast<std::size_t>(i)] = run_zavrick(
                {"-l", n, "-o", "track-" + n + ".pcm", "in" + n + ".wav"},
                {.cwd = dir.path()});
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int i = 0; i < runs; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(results[static_cast<std::size_t>(i)].status, 0) << n;
        EXPECT_EQ(results[static_cast<std::size_t>(i)].err, "") << n;
        EXPECT_TRUE(
            same_bytes(track(static_cast<std::uint32_t>(i),
                             sample_bytes(20000, static_cast<unsigned>(i))),
                       read_file(dir / ("track-" + n + ".pcm"))))
            << "track " << n;
    }
}

} // namespace
