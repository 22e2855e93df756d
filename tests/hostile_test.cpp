// Runs in the surroundings users' systems put the program in: unusual
// inputs, huge inputs, and many runs at once.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <sys/stat.h>
#if ZAVRICK_HAVE_MEMFD_CREATE
#include <sys/mman.h>
#endif
#include <thread>
#include <tuple>
#include <unistd.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <vector>

#include "io/file.hpp"
#include "io/signals.hpp"
#include "tests/support/fifo_feeder.hpp"
#include "tests/support/messages.hpp"
#include "tests/support/run_zavrick.hpp"
#include "tests/support/same_bytes.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_platform.hpp"
#include "tests/support/wav_builder.hpp"

namespace {

#ifndef _WIN32
// Named pipes, device files, permissions and sparse files are POSIX
// matters.

TEST(HostileInput, NamedPipeAndNullDevice)
{
    temp_dir dir;
    const std::string samples = sample_bytes(70000, 8);
    const std::string wav = make_wav({.samples = samples});

    // A named pipe can't seek: its header is read, and its samples copied,
    // from the pipe.
    fifo_feeder feeder(dir / "fifo.wav", wav);
    const run_result fifo = run_zavrick({dir / "fifo.wav"});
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

// A loop device, attached to an image file, and detached again.
class loop_device {
  public:
    explicit loop_device(const std::string &image)
    {
        const std::string list = image + ".device";
        const std::string attach =
            "losetup -f --show '" + image + "' >'" + list + "' 2>/dev/null";
        if (std::system(attach.c_str()) == 0)
            path_ = read_file(list).substr(0, read_file(list).find('\n'));
    }
    ~loop_device()
    {
        if (!path_.empty())
            std::ignore = std::system(("losetup -d " + path_).c_str());
    }
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

// A WAVE image on a loop device is an input like any file: neither the
// device itself nor a second node for it may receive the track.
TEST(OutputFile, NeverOverwritesAnInputOnADevice)
{
    temp_dir dir;
    // Whole sectors, for a device holds no part of one.
    const std::string image = make_wav(
        {.samples = sample_bytes(2048, 8), .trailer = std::string(468, 'x')});
    write_file(dir / "image.wav", image);
    const loop_device loop(dir / "image.wav");
    if (loop.path().empty())
        GTEST_SKIP() << "losetup can't attach a loop device here";
    const std::string &device = loop.path();
    struct stat st;
    ASSERT_EQ(::stat(device.c_str(), &st), 0);
    const std::string node = dir / "node";
    if (::mknod(node.c_str(), S_IFBLK | 0600, st.st_rdev) != 0)
        GTEST_SKIP() << "mknod can't make a second node here";
    const struct {
        const char *name;
        std::vector<std::string> args;
        run_options options;
    } cases[] = {
        {"standard output is the device",
         {device},
         {.stdout_file = device, .stdout_read_write = true}},
        {"standard output is a second node",
         {device},
         {.stdout_file = node, .stdout_read_write = true}},
        {"-o is the device", {"-o", device, device}, {}},
        {"-o is a second node", {"-o", node, device}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const run_result got = run_zavrick(c.args, c.options);
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.err,
                  "zavrick: " + device + ": input file is output file\n");
        EXPECT_TRUE(
            same_bytes(image, read_file(device).substr(0, image.size())));
    }
}

// A view of a folder that its mount shows under identities of its own:
// set up by `mount`, a shell command, and taken down by `unmount`.
class view_mount {
  public:
    view_mount(const std::string &mount, std::string unmount)
        : unmount_(std::move(unmount))
    {
        mounted_ = std::system((mount + " 2>/dev/null").c_str()) == 0;
    }
    ~view_mount()
    {
        if (mounted_)
            std::ignore = std::system((unmount_ + " 2>/dev/null").c_str());
    }
    bool mounted() const { return mounted_; }

  private:
    std::string unmount_;
    bool mounted_ = false;
};

TEST(OutputFile, NeverWritesAnInputShownThroughAnotherMount)
{
    temp_dir dir;
    // An overlay of a folder over itself, as containers mount them: it
    // shows each file of the folder with its inode number, under another
    // device.
    for (const char *sub : {"/lo", "/up", "/work", "/m"})
        ::mkdir((dir.path() + sub).c_str(), 0700);
    const view_mount overlay("mount -t overlay overlay -o lowerdir=" +
                                 dir / "lo" + ",upperdir=" + dir / "up" +
                                 ",workdir=" + dir / "work" + " " + dir / "m",
                             "umount " + dir / "m");
    if (!overlay.mounted())
        GTEST_SKIP() << "no overlay can be mounted here";
    const std::string wav = wav_of(3000, 4);
    const std::string lower = dir / "lo/song.wav", shown = dir / "m/song.wav";
    const struct {
        const char *name;
        std::vector<std::string> args;
        run_options options;
    } cases[] = {
        {"-o the file under the overlay", {"-o", lower, shown}, {}},
        {"standard output the file under the overlay",
         {shown},
         {.stdout_file = lower, .stdout_read_write = true}},
        {"-o the file the overlay shows", {"-o", shown, lower}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(lower, wav);
        const run_result got = run_zavrick(c.args, c.options);
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.err, "zavrick: " + c.args.back() +
                               ": input file is output file\n");
        EXPECT_TRUE(same_bytes(wav, read_file(lower)));
    }
}

// Another process renames the files while the program runs: which file
// the input name leads to changes from moment to moment. The program must
// judge the files it opened, not their names looked up again: it writes
// standard output, opened as "1<>" opens it, only when that is not the
// file it reads.
TEST(OutputFile, NoRenameLeadsTheRunIntoTheFileItReads)
{
#if !ZAVRICK_HAVE_RENAMEAT2
    GTEST_SKIP() << "no renameat2 here to swap two names at once";
#else
    temp_dir dir;
    const std::string a = make_wav({.samples = sample_bytes(3000, 1)});
    const std::string b = make_wav({.samples = sample_bytes(3000, 2)});
    const std::string first = dir / "first.wav", second = dir / "second.wav";
    // The renamer swaps the names whenever it holds `files`; the test
    // holds it to set the files up and to look at them.
    std::atomic<bool> renaming = true;
    std::mutex files;
    std::thread renamer([&] {
        while (renaming) {
            {
                const std::lock_guard swapping(files);
                // Swapped at once: both names lead to a file at every
                // moment.
                ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(),
                            RENAME_EXCHANGE);
            }
            std::this_thread::yield();
        }
    });
    int refused = 0, converted = 0;
    for (int run = 0; run < 300; ++run) {
        std::unique_lock still(files);
        write_file(first, a);
        write_file(second, b);
        still.unlock();
        const run_result got = run_zavrick(
            {first}, {.stdout_file = second, .stdout_read_write = true});
        still.lock();
        const std::string one = read_file(first), other = read_file(second);
        const auto is_input = [&](const std::string &bytes) {
            return bytes == a || bytes == b;
        };
        // The one file it wrote begins with the track of the other file.
        const auto track_of = [&](const std::string &written,
                                  const std::string &input) {
            return is_input(input) &&
                   written.starts_with(track(0, input.substr(44)));
        };
        if (got.status == 0) {
            ++converted;
            EXPECT_TRUE(track_of(one, other) || track_of(other, one))
                << "run " << run << " damaged a file it read";
        } else {
            ++refused;
            EXPECT_EQ(got.status, 1);
            EXPECT_EQ(got.err,
                      "zavrick: " + first + ": input file is output file\n");
            EXPECT_TRUE(is_input(one) && is_input(other) && one != other)
                << "run " << run;
        }
    }
    renaming = false;
    renamer.join();
    std::printf("%d runs converted, %d refused\n", converted, refused);
#endif
}

// One of the program's calls, "NAME:N" as ZAVRICK_FAULT names it, made slow
// by the fault library, which says through the file `now` when the
// program is in it: the test acts then, and the call goes on once the file
// is gone.
class slow_call {
  public:
    // `how` is "slow", to wait before the call is made, or for a close
    // "slow_after", to wait once it is made.
    slow_call(std::string now, const std::string &call,
              const std::string &how = "slow")
        : now_(std::move(now)), call_(call), how_(how)
    {
    }
    ~slow_call() { go_on(); }
    // Lets the call go on.
    void go_on() const { ::unlink(now_.c_str()); }
    std::vector<std::string> env() const
    {
        return {"LD_PRELOAD=" FAULT_LIBRARY,
                "ASAN_OPTIONS=verify_asan_link_order=0",
                "ZAVRICK_FAULT=" + call_ + ":" + how_,
                "ZAVRICK_FAULT_NOW=" + now_};
    }
    void wait_until_made() const
    {
        for (int tries = 0; ::access(now_.c_str(), F_OK) != 0; ++tries) {
            ASSERT_LT(tries, 60000) << "the program never makes " << call_;
            ::usleep(1000);
        }
    }

  private:
    std::string now_;
    std::string call_;
    std::string how_;
};

// Waits until the file at `path` holds fewer than `size` bytes.
void wait_for_size_below(const std::string &path, off_t size)
{
    for (int tries = 0; size_of(path) >= size; ++tries) {
        ASSERT_LT(tries, 60000) << path << " is not emptied";
        ::usleep(1000);
    }
}

// Waits until the file at `path` holds at least `size` bytes.
void wait_for_size(const std::string &path, off_t size)
{
    for (int tries = 0; size_of(path) < size; ++tries) {
        ASSERT_LT(tries, 60000) << path << " does not grow";
        ::usleep(1000);
    }
}

// Where the track goes when the signal comes.
enum class into { named_file, standard_output };

// Sends each of `signals` to a run into each kind of output: the run ends
// by that signal, an -o file is left empty, and standard output, the
// caller's, is left as it was written.
void end_by_each(std::span<const int> signals)
{
    temp_dir dir;
    write_sparse_wav(dir / "huge.wav", off_t{4} << 30);
    const std::string out = dir / "out.pcm";
    for (const int signal : signals) {
        for (const into where : {into::named_file, into::standard_output}) {
            SCOPED_TRACE(testing::Message()
                         << ::strsignal(signal) << ", into "
                         << (where == into::named_file ? "-o" : "stdout"));
            ::unlink(out.c_str());
            std::vector<std::string> args{dir / "huge.wav"};
            run_options options;
            if (where == into::named_file)
                args.insert(args.begin(), {"-o", out});
            else
                options.stdout_file = out;
            // The signal comes once the copy is well under way.
            options.meanwhile = [&](int pid) {
                wait_for_size(out, 1 << 20);
                ::kill(pid, signal);
            };
            const run_result got = run_zavrick(args, options);
            EXPECT_EQ(got.status, 128 + signal);
            EXPECT_EQ(got.err, "");
            if (where == into::named_file) {
                EXPECT_EQ(size_of(out), 0) << "a half track survived";
            } else {
                EXPECT_GE(size_of(out), 1 << 20)
                    << "standard output is the caller's";
            }
        }
    }
}

// qemu-user keeps the two highest real-time signals for itself: they are
// tested apart, and not under it.
std::size_t two_highest_real_time(std::span<const int> signals)
{
#ifdef SIGRTMAX
    return signals.size() >= 2 && signals.back() == SIGRTMAX ? 2 : 0;
#else
    static_cast<void>(signals);
    return 0;
#endif
}

TEST(Signals, EachOneThatEndsTheRunEmptiesTheOutputFile)
{
    const auto signals = ending_signals();
    end_by_each(signals.first(signals.size() - two_highest_real_time(signals)));
}

TEST(Signals, TheTwoHighestRealTimeOnesToo)
{
    if (runs_under_qemu())
        GTEST_SKIP() << "qemu-user keeps them for itself";
    const auto signals = ending_signals();
    end_by_each(signals.last(two_highest_real_time(signals)));
}

// A named pipe whose writer has not come yet keeps the run waiting, but
// only once its outputs are judged: a signal meanwhile finds the -o file
// empty, and a writer that comes late is read from its first byte.
TEST(Signals, OneWhileAnInputWaitsForItsWriterLeavesTheOutputFileEmpty)
{
    temp_dir dir;
    const std::string fifo = dir / "song.fifo", out = dir / "game.pcm";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    write_file(dir / "in.wav", wav_of(100, 1));
    const std::string song = wav_of(3000, 2);
    // What the writer does once the run waits for it.
    enum class writer { never_comes, comes_late };
    const struct {
        const char *name;
        std::vector<std::string> args;
        writer then;
        std::string track; // with a writer that comes late
    } cases[] = {
        {"main input", {"-o", out, fifo}, writer::never_comes, ""},
        {"intro",
         {"-o", out, "-i", fifo, dir / "in.wav"},
         writer::never_comes,
         ""},
        {"main input, written late",
         {"-o", out, fifo},
         writer::comes_late,
         track(0, sample_bytes(3000, 2))},
        {"intro, written late",
         {"-o", out, "-i", fifo, dir / "in.wav"},
         writer::comes_late,
         track(3000, sample_bytes(3000, 2) + sample_bytes(100, 1))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(out, "old track");
        const run_result got = run_zavrick(
            c.args, {.meanwhile = [&](int pid) {
                wait_for_size_below(out, 1);
                if (c.then == writer::never_comes) {
                    ::kill(pid, SIGTERM);
                    return;
                }
                unique_fd in(::open(fifo.c_str(), O_WRONLY));
                ASSERT_EQ(::write(in.get(), song.data(), song.size()),
                          static_cast<ssize_t>(song.size()));
            }});
        if (c.then == writer::never_comes) {
            EXPECT_EQ(got.status, 128 + SIGTERM);
            EXPECT_EQ(size_of(out), 0) << "the old track survived";
        } else {
            EXPECT_EQ(got.status, 0) << got.err;
            EXPECT_TRUE(same_bytes(c.track, read_file(out)));
        }
    }
}

TEST(Signals, OneIgnoredAtStartStaysIgnored)
{
    temp_dir dir;
    const off_t samples = off_t{256} << 20;
    write_sparse_wav(dir / "big.wav", samples);
    const std::string out = dir / "out.pcm";
    const run_result got = run_zavrick(
        {"-o", out, dir / "big.wav"},
        {.ignored_signals = {SIGUSR1, SIGHUP}, .meanwhile = [&](int pid) {
             wait_for_size(out, 1 << 20);
             ::kill(pid, SIGUSR1);
             ::kill(pid, SIGHUP);
         }});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(size_of(out), 8 + samples);
}

// The -o file is a whole track only once its close has returned; a file
// system may take long over the close, made slow here on purpose: before
// the descriptor goes, and after, when only the duplicate that guards the
// close is left to empty the file.
TEST(Signals, OneDuringTheCloseLeavesTheOutputFileEmpty)
{
    temp_dir dir;
    const std::string samples = sample_bytes(20000, 3);
    write_file(dir / "in.wav", make_wav({.samples = samples}));
    const std::string out = dir / "out.pcm";
    for (const char *how : {"slow", "slow_after"}) {
        SCOPED_TRACE(how);
        const slow_call closing(dir / "now", "close:1", how);
        const run_result got = run_zavrick(
            {"-o", out, dir / "in.wav"},
            {.env = closing.env(), .meanwhile = [&](int pid) {
                 closing.wait_until_made();
                 EXPECT_EQ(size_of(out), static_cast<off_t>(8 + samples.size()))
                     << "the close begins once the track is whole";
                 ::kill(pid, SIGTERM);
                 closing.go_on();
             }});
        EXPECT_EQ(got.status, 128 + SIGTERM);
        EXPECT_EQ(size_of(out), 0) << "the track was cut short by a signal";
    }
}

// A failure is reported only once the -o file is empty: a message that
// can't be written (standard error a pipe whose reader has gone) ends the
// run by SIGPIPE, and must not leave a half track behind.
TEST(OutputFile, IsEmptyBeforeAFailureIsReported)
{
    temp_dir dir;
    write_file(dir / "in.wav", wav_of(800000, 4));
    write_file(dir / "bad.wav", make_wav({.channels = 1}));
    const std::string out = dir / "out.pcm";
    const struct {
        const char *name;
        std::vector<std::string> args;
        std::vector<std::string> env;
    } cases[] = {
        {"the disk fills up while the track is written",
         {"-o", out, dir / "in.wav"},
         {"LD_PRELOAD=" FAULT_LIBRARY, "ASAN_OPTIONS=verify_asan_link_order=0",
          "ZAVRICK_FAULT=write:3:ENOSPC"}},
        {"the header is not taken", {"-o", out, dir / "bad.wav"}, {}},
        {"the input can't be opened", {"-o", out, dir / "missing.wav"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(out, "stale track");
        const run_result got =
            run_zavrick(c.args, {.stderr_reader_gone = true, .env = c.env});
        EXPECT_EQ(got.status, 128 + SIGPIPE);
        EXPECT_EQ(size_of(out), 0);
    }
}

// One run at a time writes a file: a second run that names it, say a pack
// script started twice, fails at once and leaves it alone, while the first
// one goes on to write the whole track.
TEST(OutputFile, IsWrittenByOneRunAtATime)
{
    temp_dir dir;
    const std::string samples = sample_bytes(20000, 3);
    write_file(dir / "in.wav", make_wav({.samples = samples}));
    const std::string shared = dir / "shared.pcm";
    const std::string locked = "zavrick: can't write " + shared +
                               "\n         Another run is writing it\n";
    const slow_call closing(dir / "now", "close:1");
    const struct {
        const char *name;
        std::vector<std::string> args;
        std::string other; // what other.pcm holds afterwards
        run_options options;
        std::string err;
    } second_runs[] = {
        {"one that fails",
         {"-o", shared, dir / "missing.wav"},
         "old track",
         {},
         locked},
        // Its own other -o file is emptied, as after any failure.
        {"one that converts",
         {"-o", dir / "other.pcm", "-o", shared, dir / "in.wav"},
         "",
         {},
         locked},
        {"one through standard output",
         {dir / "in.wav"},
         "old track",
         {.stdout_file = shared, .stdout_read_write = true},
         "zavrick: can't write stdout\n         Another run is writing it\n"},
    };
    for (const auto &second : second_runs) {
        SCOPED_TRACE(second.name);
        write_file(dir / "other.pcm", "old track");
        const run_result first =
            run_zavrick({"-o", shared, dir / "in.wav"},
                        {.env = closing.env(), .meanwhile = [&](int) {
                             closing.wait_until_made();
                             const run_result got =
                                 run_zavrick(second.args, second.options);
                             EXPECT_EQ(got.status, 1);
                             EXPECT_EQ(got.err, second.err);
                             EXPECT_EQ(size_of(shared),
                                       static_cast<off_t>(8 + samples.size()));
                             closing.go_on();
                         }});
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_TRUE(same_bytes(track(0, samples), read_file(shared)));
        EXPECT_EQ(read_file(dir / "other.pcm"), second.other);
    }
    // A run's own -o options never lock each other out.
    const run_result twice =
        run_zavrick({"-o", shared, "-o", shared, dir / "in.wav"});
    EXPECT_EQ(twice.status, 0) << twice.err;
    EXPECT_TRUE(same_bytes(track(0, samples), read_file(shared)));
}

// Every -o file that is no input is emptied after a failure, however many
// there are, and even when one of them can't be emptied (a sealed memfd,
// which the program reaches through /proc).
TEST(OutputFile, EveryOneIsEmptiedWhateverTheirNumber)
{
    temp_dir dir;
    write_file(dir / "in.wav", wav_of(100, 5));
    std::vector<std::string> many;
    for (int i = 0; i < 300; ++i)
        many.insert(many.end(), {"-o", dir / ("out" + std::to_string(i))});
    struct failing_case {
        const char *name;
        std::vector<std::string> args;
    };
    // Each case's words go before the 300 -o options and a missing input.
    std::vector<failing_case> cases{{"300 of them", {}}};
#if ZAVRICK_HAVE_MEMFD_CREATE
    const int sealed = ::memfd_create("sealed", MFD_ALLOW_SEALING);
    ASSERT_GE(sealed, 0);
    ASSERT_EQ(::write(sealed, "old track", 9), 9);
    ASSERT_EQ(::fcntl(sealed, F_ADD_SEALS, F_SEAL_SHRINK), 0);
    const unique_fd sealed_file(sealed);
    cases.push_back({"one that can't be emptied before them",
                     {"-o", "/proc/" + std::to_string(::getpid()) + "/fd/" +
                                std::to_string(sealed)}});
#endif
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 300; ++i)
            write_file(dir / ("out" + std::to_string(i)), "old track");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), many.begin(), many.end());
        args.push_back(dir / "missing.wav");
        const run_result got = run_zavrick(args);
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.err, "zavrick: can't open " + dir / "missing.wav" + "\n")
            << "the first reason is the one reported";
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ(size_of(dir / ("out" + std::to_string(i))), 0) << i;
    }
    many.push_back(dir / "in.wav");
    const run_result converted = run_zavrick(many);
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_TRUE(
        same_bytes(track(0, sample_bytes(100, 5)), read_file(dir / "out299")));
    EXPECT_EQ(size_of(dir / "out0"), 0);
}

#if ZAVRICK_HAVE_MEMFD_CREATE
// Of several -o files that can't be emptied, the first is the one named;
// the others are still tried, and the track's own file is left empty.
TEST(OutputFile, TheFirstThatCantBeEmptiedIsReported)
{
    temp_dir dir;
    write_file(dir / "in.wav", wav_of(100, 5));
    std::vector<unique_fd> sealed;
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i) {
        const int fd = ::memfd_create("sealed", MFD_ALLOW_SEALING);
        ASSERT_GE(fd, 0);
        sealed.emplace_back(fd);
        ASSERT_EQ(::write(fd, "old track", 9), 9);
        ASSERT_EQ(::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK), 0);
        names.push_back("/proc/" + std::to_string(::getpid()) + "/fd/" +
                        std::to_string(fd));
    }
    write_file(dir / "out.pcm", "old track");
    const run_result got =
        run_zavrick({"-o", names[0], "-o", dir / "out.pcm", "-o", names[1],
                     "-o", dir / "last.pcm", dir / "in.wav"});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "zavrick: can't write " + names[0] +
                           "\n         Operation not permitted\n");
    EXPECT_EQ(size_of(dir / "out.pcm"), 0);
    EXPECT_EQ(size_of(dir / "last.pcm"), 0);
}
#endif

// The input is changed while the run waits in one of its reads of the
// samples (the first mebibyte is copied then), and the run goes on.
TEST(ChangingInputs, AFileThatGetsShorterIsAFailureAndOneThatGrowsIsCut)
{
    temp_dir dir;
    const off_t samples = off_t{4} << 20; // four reads of a mebibyte
    const std::string out = dir / "out.pcm";
    const std::string wav = dir / "changing.wav";
    write_file(dir / "in.wav", wav_of(1000, 5));
    const struct {
        const char *name;
        std::vector<std::string> args;
        const char *read; // the second read of the samples: after 2 headers
        bool shrink;
    } cases[] = {
        {"the main input gets shorter", {"-o", out, wav}, "read:3", true},
        {"the intro gets shorter",
         {"-o", out, "-i", wav, dir / "in.wav"},
         "read:4",
         true},
        {"the main input grows", {"-o", out, wav}, "read:3", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_sparse_wav(wav, samples);
        const slow_call reading(dir / "now", c.read);
        const run_result got = run_zavrick(
            c.args, {.env = reading.env(), .meanwhile = [&](int) {
                         reading.wait_until_made();
                         EXPECT_EQ(size_of(out), 8 + (1 << 20));
                         ASSERT_EQ(::truncate(wav.c_str(),
                                              c.shrink ? 44 + (samples / 2)
                                                       : 44 + samples + 4096),
                                   0);
                         reading.go_on();
                     }});
        if (c.shrink) {
            EXPECT_EQ(got.status, 1);
            EXPECT_EQ(got.err, "zavrick: can't read " + wav +
                                   "\n         File got shorter while it "
                                   "was read\n");
            EXPECT_EQ(size_of(out), 0);
        } else {
            EXPECT_EQ(got.status, 0);
            EXPECT_EQ(got.err, "");
            EXPECT_EQ(size_of(out), 8 + samples) << "the bytes measured";
        }
    }
}

// sox writes 7F FF F0 00 as the data size into a pipe. Whatever the bytes
// at that offset are, even printable ones, they are samples.
TEST(HostileInput, APlaceholderSizeNeverEndsAStreamEarly)
{
    temp_dir dir;
    const std::uint64_t placeholder = 0x7FFFF000;
    const std::uint64_t samples = std::uint64_t{2049} << 20; // past it
    ASSERT_EQ(::mkfifo((dir / "sox.wav").c_str(), 0600), 0);
    std::thread generator([&] {
        const int fd = ::open((dir / "sox.wav").c_str(), O_WRONLY);
        std::string chunk(1 << 20, '\0');
        const std::string header =
            make_wav({.data_size = static_cast<std::uint32_t>(placeholder)})
                .substr(0, 44);
        bool ok = ::write(fd, header.data(), 44) == 44;
        for (std::uint64_t at = 0; ok && at < samples; at += chunk.size()) {
            std::fill(chunk.begin(), chunk.end(), '\0');
            // Printable bytes where a chunk id would stand.
            if (placeholder >= at && placeholder < at + chunk.size())
                chunk.replace(static_cast<std::size_t>(placeholder - at), 4,
                              "LIST");
            if (at + chunk.size() >= samples)
                chunk.replace(chunk.size() - 4, 4, "tail");
            for (std::size_t done = 0; ok && done < chunk.size();) {
                const ssize_t n =
                    ::write(fd, chunk.data() + done, chunk.size() - done);
                ok = n > 0;
                done += ok ? static_cast<std::size_t>(n) : 0;
            }
        }
        ::close(fd);
    });
    const run_result got = run_zavrick({dir / "sox.wav"}, {.out_limit = 8});
    generator.join();
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out_size, 8 + samples);
    EXPECT_EQ(got.out_tail.substr(4), "tail");
}

// Names reach the terminal only as text: no escape sequence, no control
// character and no line of their own.
TEST(Messages, ShowEveryNameSafely)
{
    temp_dir dir;
    write_file(dir / "in.wav", wav_of(10));
    const struct {
        std::string name;
        std::string shown;
    } names[] = {
        {"\x1b]0;title\a\x1b[2J\nzavrick: fake",
         "\\033]0;title\\007\\033[2J\\012zavrick: fake"},
        {"tab\there\x7f", "tab\\011here\\177"},
        {"c1 \xc2\x9b"
         "2J",
         "c1 \\302\\2332J"},
        {"stray \x9b byte \xff", "stray \\233 byte \\377"},
        // The ends of the C1 controls, and the first character after them.
        {"c1 \xc2\x80 \xc2\x9f \xc2\xa0", "c1 \\302\\200 \\302\\237 \xc2\xa0"},
        {"C:\\music\\song.wav", "C:\\music\\song.wav"},
        // Bidirectional controls would show "evil\u202Evaw.exe" as
        // "evilexe.wav".
        {"evil\xe2\x80\xaevaw.exe", "evil\\342\\200\\256vaw.exe"},
        {"\xe2\x81\xa6"
         "a\xe2\x81\xa9 \xe2\x80\x8f\xe2\x80\x8e \xd8\x9c",
         "\\342\\201\\246a\\342\\201\\251 \\342\\200\\217\\342\\200\\216 "
         "\\330\\234"},
        {"\xe6\x97\xa5\xe6\x9c\xac \xc3\xa9t\xc3\xa9",
         "\xe6\x97\xa5\xe6\x9c\xac \xc3\xa9t\xc3\xa9"},
    };
    for (const auto &n : names) {
        SCOPED_TRACE(n.shown);
        const run_result missing =
            run_zavrick({"no " + n.name}, {.cwd = dir.path()});
        EXPECT_EQ(missing.err, "zavrick: can't open no " + n.shown + "\n");
        ASSERT_EQ(::mkdir((dir / n.name).c_str(), 0700), 0);
        const run_result folder = run_zavrick({n.name}, {.cwd = dir.path()});
        EXPECT_EQ(folder.err,
                  "zavrick: can't read " + n.shown +
                      "\n         Is a directory\n"
                      "zavrick: Input WAV data did not validate.\n");
        ::rmdir((dir / n.name).c_str());
        write_file(dir / n.name, wav_of(10));
        const run_result same =
            run_zavrick({"-o", n.name, n.name}, {.cwd = dir.path()});
        EXPECT_EQ(same.err,
                  "zavrick: " + n.shown + ": input file is output file\n");
        ::unlink((dir / n.name).c_str());
    }
}

// Whether the program `pid` holds a descriptor of a file in `folder`
// whose name starts with "zavrick-", and whether each such one is
// close-on-exec, as /proc shows it.
struct named_copy_descriptors {
    int held = 0, inheritable = 0;
};

named_copy_descriptors named_copies_held(int pid, const std::string &folder)
{
    named_copy_descriptors found;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto &entry : std::filesystem::directory_iterator(fds)) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry, error);
        if (error || !target.string().starts_with(folder + "/zavrick-"))
            continue;
        ++found.held;
        const std::string info =
            read_file("/proc/" + std::to_string(pid) + "/fdinfo/" +
                      entry.path().filename().string());
        const auto flags = info.find("flags:");
        const unsigned long value =
            flags == std::string::npos
                ? 0
                : std::strtoul(info.c_str() + flags + 6, nullptr, 8);
        found.inheritable += (value & O_CLOEXEC) == 0;
    }
    return found;
}

// Without unnamed files in the temporary folder, the copy of an intro from
// a pipe is a named file whose name goes at once; a signal in between, made
// long on purpose, must not leave it behind. Nor may a child started then
// (zavrick-pack's workers start decoders) inherit it.
TEST(TemporaryFiles, NoNamedCopyOutlivesASignal)
{
    temp_dir dir;
    const std::string tmp = dir / "tmp";
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    write_file(dir / "in.wav", wav_of(100, 6));
    fifo_feeder intro(dir / "intro.wav", wav_of(5000, 7));
    const auto named_copies = [&] {
        int count = 0;
        for (const auto &entry : std::filesystem::directory_iterator(tmp))
            count += entry.path().filename().string().starts_with("zavrick-");
        return count;
    };
    const slow_call unlinking(dir / "now", "unlink:1");
    std::vector<std::string> env = unlinking.env();
    env.insert(env.end(), {"TMPDIR=" + tmp, "ZAVRICK_NO_TMPFILE=1"});
    const run_result got = run_zavrick(
        {"-o", dir / "out.pcm", "-i", dir / "intro.wav", dir / "in.wav"},
        {.env = env, .meanwhile = [&](int pid) {
             unlinking.wait_until_made();
             EXPECT_EQ(named_copies(), 1) << "the named copy is made first";
             const named_copy_descriptors held = named_copies_held(pid, tmp);
             EXPECT_EQ(held.held, 1);
             EXPECT_EQ(held.inheritable, 0)
                 << "a child started now would inherit the copy";
             // Held back until the name is gone.
             ::kill(pid, SIGTERM);
             unlinking.go_on();
         }});
    EXPECT_EQ(got.status, 128 + SIGTERM);
    EXPECT_EQ(named_copies(), 0) << "a named copy was left behind";
}

// A loop device shows a file as a disk: writing the device writes the file
// behind it, and writing that image writes every file of the file system
// mounted from it. Neither may be the output of an input it holds.
TEST(OutputFile, NeverWritesAnInputThroughALoopDevice)
{
    if (!ZAVRICK_HAVE_LOOP_IMAGES)
        GTEST_SKIP() << "this build can't tell which file is behind a loop "
                        "device";
    temp_dir dir;
    const std::string song = dir / "song.wav", wav = wav_of(30000, 4);
    write_file(song, wav);
    int made = 0;
    {
        const view_mount loop("losetup -f --show " + song + " >" +
                                  dir / "device",
                              "losetup -d \"$(cat " + dir / "device" + ")\"");
        std::string device =
            loop.mounted() ? read_file(dir / "device") : std::string();
        if (!device.empty() && device.back() == '\n')
            device.pop_back();
        if (!device.empty()) {
            ++made;
            SCOPED_TRACE("-o the loop device over the input");
            const run_result got = run_zavrick({"-o", device, song});
            EXPECT_EQ(got.status, 1);
            EXPECT_EQ(got.err,
                      "zavrick: " + song + ": input file is output file\n");
            EXPECT_TRUE(same_bytes(wav, read_file(song)));
        }
    }
    const std::string image = dir / "disk.img", mounted = dir / "mnt";
    ::mkdir(mounted.c_str(), 0700);
    const view_mount disk("truncate -s 8M " + image + " && mkfs.ext4 -q -F " +
                              image + " && mount -o loop " + image + " " +
                              mounted,
                          "umount " + mounted);
    if (disk.mounted()) {
        ++made;
        SCOPED_TRACE("-o the image of the input's file system");
        write_file(mounted + "/song.wav", wav);
        const std::string before = read_file(image);
        const run_result got =
            run_zavrick({"-o", image, mounted + "/song.wav"});
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.err, "zavrick: " + mounted +
                               "/song.wav: input file is output file\n");
        EXPECT_TRUE(same_bytes(before, read_file(image)));
        EXPECT_TRUE(same_bytes(wav, read_file(mounted + "/song.wav")));
    }
    if (made == 0)
        GTEST_SKIP() << "no loop device can be set up here";
}

// mergerfs and bindfs (FUSE file systems) and an overlay with xino show a
// file under another inode number or with attributes they cached: the run
// knows the input by what it holds, and leaves it whole.
TEST(OutputFile, NeverWritesAnInputThatAViewShowsUnderAnotherIdentity)
{
    temp_dir dir;
    const std::string src = dir / "src", view = dir / "view";
    // Whether what is written to the folder under the view shows there at
    // once, and the view caches a file's attributes: an overlay keeps its
    // lower folder as it was, and writes what changes in its upper one.
    enum class kind { passes_through, layered };
    const struct {
        const char *name;
        std::string mount;
        std::string unmount;
        kind is = kind::passes_through;
    } views[] = {
        {"mergerfs", "mergerfs " + src + " " + view, "fusermount3 -u " + view},
        {"bindfs", "bindfs " + src + " " + view, "fusermount3 -u " + view},
        {"overlay, xino=on, over tmpfs",
         "mount -t tmpfs tmpfs " + src + " && mkdir " + dir / "up" + " " +
             dir / "work" + " && mount -t overlay overlay -o lowerdir=" + src +
             ",upperdir=" + dir / "up" + ",workdir=" + dir / "work" +
             ",xino=on " + view,
         "umount " + view + "; umount " + src, kind::layered},
    };
    const std::string wav = wav_of(30000, 4);
    const std::string in_src = src + "/song.wav", in_view = view + "/song.wav";
    int mounted = 0;
    for (const auto &v : views) {
        SCOPED_TRACE(v.name);
        std::filesystem::create_directories(fs_path(src));
        std::filesystem::create_directories(fs_path(view));
        const view_mount mount(v.mount, v.unmount);
        if (!mount.mounted())
            continue;
        ++mounted;
        const struct {
            const char *name;
            std::vector<std::string> args;
            run_options options;
            std::string rewritten; // what the input is rewritten to at once
            // The input was empty when the view last looked at it.
            bool seen_empty = false;
        } cases[] = {
            {"-o the view", {"-o", in_view, in_src}, {}, ""},
            {"-o the file under the view", {"-o", in_src, in_view}, {}, ""},
            {"standard output the view",
             {in_src},
             {.stdout_file = in_view, .stdout_read_write = true},
             ""},
            // The view may still show the size it had before.
            {"-o the view, the input rewritten just before",
             {"-o", in_view, in_src},
             {},
             wav_of(40000, 5)},
            {"-o the view, the input seen empty through it",
             {"-o", in_view, in_src},
             {},
             "",
             true},
            {"-o the file under the view, seen empty through it",
             {"-o", in_src, in_view},
             {},
             "",
             true},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            if ((!c.rewritten.empty() || c.seen_empty) && v.is == kind::layered)
                continue; // a lower folder must not change under an overlay
            // Only statx can ask a FUSE view past the size it cached, and
            // reading returns nothing past it either.
            if (c.seen_empty && !ZAVRICK_HAVE_STATX)
                continue;
            if (c.seen_empty) {
                // Until the view's cached size has run out.
                write_file(in_src, "");
                for (int tries = 0; tries < 40 && size_of(in_view) != 0;
                     ++tries)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ASSERT_EQ(size_of(in_view), 0);
            }
            write_file(in_src, wav);
            std::string now = wav;
            if (!c.rewritten.empty()) {
                ASSERT_EQ(size_of(in_view), static_cast<off_t>(wav.size()));
                write_file(in_src, c.rewritten);
                now = c.rewritten;
            }
            const run_result got = run_zavrick(c.args, c.options);
            EXPECT_EQ(got.status, 1);
            EXPECT_EQ(got.err, "zavrick: " + c.args.back() +
                                   ": input file is output file\n");
            EXPECT_TRUE(same_bytes(now, read_file(in_src)));
        }
        // A file of the view that is no input is written as any other.
        write_file(in_src, wav);
        write_file(view + "/old.pcm", "old track");
        const run_result other = run_zavrick({"-o", view + "/old.pcm", in_src});
        EXPECT_EQ(other.status, 0) << other.err;
        EXPECT_TRUE(same_bytes(track(0, sample_bytes(30000, 4)),
                               read_file(view + "/old.pcm")));
    }
    if (mounted == 0)
        GTEST_SKIP() << "neither FUSE nor an overlay can be mounted here";
}

// Standard output that is a file is locked as an -o file is, and a lock
// that another program holds says whose it is.
TEST(OutputFile, SaysWhoHoldsItLocked)
{
    temp_dir dir;
    write_file(dir / "in.wav", wav_of(1000, 3));
    const std::string out = dir / "out.pcm";
    const struct {
        short lock;
        const char *reason;
    } locks[] = {{F_WRLCK, "Another run is writing it"},
                 {F_RDLCK, "Another program is reading it"}};
    for (const auto &l : locks) {
        SCOPED_TRACE(l.reason);
        for (const bool named : {true, false}) {
            SCOPED_TRACE(named ? "-o" : "stdout");
            write_file(out, "old track");
            const unique_fd held(::open(out.c_str(), O_RDWR));
            struct flock whole = {};
            whole.l_type = l.lock;
            whole.l_whence = SEEK_SET;
            ASSERT_EQ(::fcntl(held.get(), F_SETLK, &whole), 0);
            const run_result got =
                named ? run_zavrick({"-o", out, dir / "in.wav"})
                      : run_zavrick(
                            {dir / "in.wav"},
                            {.stdout_file = out, .stdout_read_write = true});
            EXPECT_EQ(got.status, 1);
            EXPECT_EQ(got.err, std::string("zavrick: can't write ") +
                                   (named ? out : "stdout") + "\n         " +
                                   l.reason + "\n");
            EXPECT_EQ(read_file(out), "old track");
        }
    }
}

// Once the track is written, the file is as long as this run alone leaves
// it, or someone else wrote it too. Appending, and writing over the start
// of a longer file, are judged from where the track began.
TEST(OutputFile, OneThatAnotherWriterChangedMeanwhileIsAFailure)
{
    temp_dir dir;
    const off_t samples = off_t{4} << 20; // four reads of a mebibyte
    write_sparse_wav(dir / "big.wav", samples);
    const std::string out = dir / "out.pcm";
    const off_t track_size = 8 + samples;
    // Another writer puts a byte past where the track will end.
    const auto past_the_end = [&] {
        const unique_fd other(::open(out.c_str(), O_WRONLY));
        ASSERT_EQ(::pwrite(other.get(), "x", 1, track_size + 4096), 1);
    };
    const std::string changed = "\n         The file changed while it was "
                                "written\n";
    const struct {
        const char *name;
        std::vector<std::string> args;
        run_options options;
        std::string before; // what the file holds before the run
        bool meddled;
        std::string err;
        off_t size; // of the file afterwards
    } cases[] = {
        {"-o, written past the end",
         {"-o", out, dir / "big.wav"},
         {},
         "old track",
         true,
         "zavrick: can't write " + out + changed,
         0},
        {"1<>, written past the end",
         {dir / "big.wav"},
         {.stdout_file = out, .stdout_read_write = true},
         "",
         true,
         "zavrick: can't write stdout" + changed,
         track_size + 4097},
        {">> after what is there",
         {dir / "big.wav"},
         {.stdout_file = out},
         "old",
         false,
         "",
         3 + track_size},
        {"1<> over the start of a longer file",
         {dir / "big.wav"},
         {.stdout_file = out, .stdout_read_write = true},
         std::string(1000, 'x'),
         false,
         "",
         track_size},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(out, c.before);
        run_options options = c.options;
        // In the second read of the samples, the first mebibyte written.
        const slow_call reading(dir / "now", "read:3");
        if (c.meddled) {
            options.env = reading.env();
            options.meanwhile = [&](int) {
                reading.wait_until_made();
                past_the_end();
                reading.go_on();
            };
        }
        const run_result got = run_zavrick(c.args, options);
        EXPECT_EQ(got.err, c.err);
        EXPECT_EQ(got.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(size_of(out), c.size);
    }
    write_file(out, std::string(track_size + 100, 'x'));
    EXPECT_EQ(run_zavrick({dir / "big.wav"},
                          {.stdout_file = out, .stdout_read_write = true})
                  .status,
              0);
    EXPECT_EQ(read_file(out).substr(track_size), std::string(100, 'x'))
        << "the rest of a longer file is kept";
}

// A fault of the program's own (a stack overflow, an abort) ends the run
// by its signal, and the track is emptied first, as for a signal sent.
TEST(Signals, TheProgramsOwnFaultEmptiesTheOutputFile)
{
    temp_dir dir;
    write_file(dir / "in.wav", wav_of(20000, 3));
    const std::string out = dir / "out.pcm";
    const struct {
        const char *fault;
        int signal;
    } faults[] = {{"close:1:overflow", SIGSEGV}, {"close:1:abort", SIGABRT}};
    for (const auto &f : faults) {
        SCOPED_TRACE(f.fault);
        write_file(out, "old track");
        const run_result got =
            run_zavrick({"-o", out, dir / "in.wav"},
                        {.env = {"LD_PRELOAD=" FAULT_LIBRARY,
                                 "ASAN_OPTIONS=verify_asan_link_order=0",
                                 std::string("ZAVRICK_FAULT=") + f.fault}});
        EXPECT_EQ(got.status, 128 + f.signal);
        EXPECT_EQ(size_of(out), 0) << "the track was not closed";
    }
}

// A server's lease on an input makes an open that must not wait fail; the
// run waits for the lease to go, as any program's open does.
TEST(HostileInput, AnInputUnderALeaseIsWaitedFor)
{
    temp_dir dir;
    const std::string samples = sample_bytes(1000, 6);
    write_file(dir / "in.wav", make_wav({.samples = samples}));
#ifndef F_SETLEASE
    GTEST_SKIP() << "this system has no leases";
#else
    // The lease holder is told of the open by SIGIO.
    const auto before = ::signal(SIGIO, SIG_IGN);
    unique_fd held(::open((dir / "in.wav").c_str(), O_RDONLY));
    if (::fcntl(held.get(), F_SETLEASE, F_WRLCK) != 0) {
        ::signal(SIGIO, before);
        GTEST_SKIP() << "no lease can be taken here";
    }
    const run_result got =
        run_zavrick({dir / "in.wav"}, {.meanwhile = [&](int) {
                        ::usleep(300000);
                        ::fcntl(held.get(), F_SETLEASE, F_UNLCK);
                    }});
    ::signal(SIGIO, before);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_TRUE(same_bytes(track(0, samples), got.out));
#endif
}

// What can't be opened, or would wait in its open, is judged by its name:
// a named pipe that is also an input, and a read-only input.
TEST(OutputFile, IsJudgedByItsNameWhereItCantBeOpened)
{
    temp_dir dir;
    const std::string fifo = dir / "f", song = dir / "song.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string wav = wav_of(100, 2);
    write_file(song, wav);
    ASSERT_EQ(::chmod(song.c_str(), 0444), 0);
    const struct {
        std::vector<std::string> args;
        std::string input;
        bool read_only; // the run must obey the file's permissions
    } cases[] = {
        {{"-o", fifo, fifo}, fifo, false},
        {{"-o", fifo, "-i", fifo, song}, fifo, false},
        {{"-o", song, song}, song, true},
        {{"-o", song, "-i", song, dir / "missing.wav"}, song, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.args));
        const run_result got =
            run_zavrick(c.args, {.obey_permissions = c.read_only});
        // Where root can't give up its power over permissions, the
        // read-only input is opened for writing all the same.
        if (got.status == 126) {
            std::printf("skipped: permissions can't be obeyed here\n");
            continue;
        }
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.err,
                  "zavrick: " + c.input + ": input file is output file\n");
        EXPECT_EQ(read_file(song), wav);
    }
}

// Standard error that is one of the inputs gets no message: the status
// alone tells how the run went.
TEST(Messages, NoneIsWrittenIntoAnInput)
{
    temp_dir dir;
    const std::string song = dir / "e.wav", out = dir / "e.pcm";
    const std::string samples = sample_bytes(500, 7);
    const std::string wav = make_wav({.samples = samples});
    const struct {
        const char *name;
        std::vector<std::string> args;
        bool on_stdin;
        int status;
    } cases[] = {
        {"reading from standard input", {"-o", out, "-"}, true, 0},
        {"a failure, the input on stdin", {"-o", out, "-x", "-"}, true, 1},
        {"a failure, the input named",
         {"-o", dir / "no/x.pcm", song},
         false,
         1},
        {"an intro", {"-o", out, "-i", song, dir / "missing.wav"}, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(song, wav);
        run_options options{.stderr_file = song, .stderr_appends = true};
        if (c.on_stdin)
            options.stdin_file = song;
        const run_result got = run_zavrick(c.args, options);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(read_file(song), wav);
        if (c.status == 0) {
            EXPECT_TRUE(same_bytes(track(0, samples), read_file(out)));
        }
    }
}

// A name far longer than a message holds is shortened in its middle, so
// that what the message says after it still shows.
TEST(Messages, ALongNameIsShortenedSoThatTheReasonShows)
{
    temp_dir dir;
    // Nineteen folders of 200 escape characters: 15,200 bytes as shown.
    std::string path = dir.path();
    for (int i = 0; i < 19; ++i) {
        path += "/" + std::string(200, '\x1b');
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    }
    path += "/song.wav";
    write_file(path, wav_of(10));
    const run_result got = run_zavrick({"-o", path, path});
    EXPECT_EQ(got.status, 1);
    const std::string end = "\\033/song.wav: input file is output file\n";
    ASSERT_GE(got.err.size(), end.size());
    EXPECT_EQ(got.err.substr(got.err.size() - end.size()), end);
    EXPECT_EQ(got.err.rfind("zavrick: " + dir.path() + "/\\033\\033", 0), 0u);
    EXPECT_NE(got.err.find("[...]"), std::string::npos);
    EXPECT_LT(got.err.size(), 2100u);
}

// The soft limit on descriptors is raised to the hard one, so that a run
// may name as many files as the system lets it open.
TEST(OutputFile, ManyMoreThanTheSoftLimitAreOpened)
{
    temp_dir dir;
    write_file(dir / "in.wav", wav_of(100, 5));
    std::vector<std::string> args;
    for (int i = 0; i < 1100; ++i)
        args.insert(args.end(), {"-o", dir / ("out" + std::to_string(i))});
    args.push_back(dir / "in.wav");
    const run_result got = run_zavrick(args, {.soft_open_files_limit = 1024});
    if (got.status == 1 && got.err.find("can't open") != std::string::npos) {
        rlimit limit;
        ::getrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_max < 1200)
            GTEST_SKIP() << "the hard limit is " << limit.rlim_max;
    }
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_TRUE(
        same_bytes(track(0, sample_bytes(100, 5)), read_file(dir / "out1099")));
}

#endif

// Fifty runs at once, each with an intro from a named pipe, all copying
// their intros into one temporary folder as named files (the fault
// library takes the unnamed ones away), so that the names race.
TEST(HostileInput, FiftyConversionsAtOnceIntoOneFolder)
{
    temp_dir dir;
    constexpr unsigned runs = 50;
    const std::string tmp = dir / "tmp";
    std::filesystem::create_directory(fs_path(tmp));
    std::vector<std::unique_ptr<fifo_feeder>> intros;
    for (unsigned i = 0; i < runs; ++i) {
        const std::string n = std::to_string(i);
        write_file(dir / ("in" + n + ".wav"), wav_of(20000, i));
        const std::string intro = wav_of(1000, runs + i);
#ifdef _WIN32
        intros.push_back(std::make_unique<fifo_feeder>(intro));
#else
        intros.push_back(
            std::make_unique<fifo_feeder>(dir / ("intro" + n + ".wav"), intro));
#endif
    }
#ifdef _WIN32
    const std::vector<std::string> env{"TMPDIR=" + tmp};
#else
    const std::vector<std::string> env{"LD_PRELOAD=" FAULT_LIBRARY,
                                       "ASAN_OPTIONS=verify_asan_link_order=0",
                                       "ZAVRICK_NO_TMPFILE=1", "TMPDIR=" + tmp};
#endif
    std::vector<run_result> results(runs);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < runs; ++i) {
        threads.emplace_back([&, i] {
            const std::string n = std::to_string(i);
            results[i] = run_zavrick({"-l", n, "-i", intros[i]->path(), "-o",
                                      "track-" + n + ".pcm", "in" + n + ".wav"},
                                     {.cwd = dir.path(), .env = env});
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (unsigned i = 0; i < runs; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(results[i].status, 0) << n;
        EXPECT_EQ(results[i].err, "") << n;
        EXPECT_TRUE(same_bytes(track(i + 1000, sample_bytes(1000, runs + i) +
                                                   sample_bytes(20000, i)),
                               read_file(dir / ("track-" + n + ".pcm"))))
            << "track " << n;
    }
    EXPECT_TRUE(std::filesystem::is_empty(fs_path(tmp)))
        << "a copy of an intro was left behind";
}

} // namespace
