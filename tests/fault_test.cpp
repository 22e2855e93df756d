// Every call of the fault library's list that the program makes on its
// main paths, failed in turn:
// each run must either write the exact track and succeed, or fail with the
// matching message, leave the -o file empty and every input unchanged.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/run_zavrick.hpp"
#include "tests/support/same_bytes.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wav_builder.hpp"

namespace {

// What arrives through a pipe on standard input.
enum class piped { nothing, main_input, intro };
// Where the track goes: to out.pcm, or to standard output, a pipe.
enum class into { file, pipe };

struct scenario {
    const char *name; // as GoogleTest names the case
    std::vector<std::string> args;
    piped on_stdin;
    into output;
};

const scenario scenarios[] = {
    {.name = "file_to_file",
     .args = {"-o", "out.pcm", "-i", "intro.wav", "in.wav"},
     .on_stdin = piped::nothing,
     .output = into::file},
    {.name = "file_to_pipe",
     .args = {"-i", "intro.wav", "in.wav"},
     .on_stdin = piped::nothing,
     .output = into::pipe},
    {.name = "pipe_to_file",
     .args = {"-o", "out.pcm", "-"},
     .on_stdin = piped::main_input,
     .output = into::file},
    {.name = "pipe_to_pipe",
     .args = {"-i", "intro.wav", "-"},
     .on_stdin = piped::main_input,
     .output = into::pipe},
    // An intro from a pipe, copied into a temporary file to be counted.
    {.name = "spooled_intro",
     .args = {"-o", "out.pcm", "-i", "/dev/stdin", "in.wav"},
     .on_stdin = piped::intro,
     .output = into::file},
};

// How GoogleTest shows a scenario in a test's name and its reports.
void PrintTo(const scenario &s, std::ostream *out)
{
    *out << s.name;
}

// Reads the "NAME COUNT" lines that the fault library leaves behind.
std::map<std::string, unsigned long> call_counts(const std::string &path)
{
    std::map<std::string, unsigned long> counts;
    std::ifstream log(path);
    std::string name;
    unsigned long count;
    while (log >> name >> count)
        counts[name] = count;
    return counts;
}

// Whether `err` is the message of a failed `call`. A position, or what a
// file is, can't be told of an input or of the output; and a file that
// can't be opened has a message of its own.
bool reports(const std::string &call, const std::string &err)
{
    const auto says = [&](const char *text) {
        return err.find(text) != std::string::npos;
    };
    if (call == "read" || call == "pread")
        return says("zavrick: can't read ");
    if (call == "fstat" || call == "lseek")
        return says("zavrick: can't read ") || says("zavrick: can't write ");
    if (call == "open")
        return says("zavrick: can't open ");
    return says("zavrick: can't write ");
}

class FaultInjection : public testing::TestWithParam<scenario> {};

TEST_P(FaultInjection, EveryCallThatFailsIsReportedOrSurvived)
{
    const scenario &s = GetParam();
    temp_dir dir;
    const std::string intro = sample_bytes(3000, 1);
    // More than one buffer's worth, so that the copy loops.
    const std::string samples = sample_bytes(400000, 2);
    const std::string intro_wav = make_wav({.samples = intro});
    const std::string main_wav = make_wav({.samples = samples});
    write_file(dir / "intro.wav", intro_wav);
    write_file(dir / "in.wav", main_wav);

    const bool has_intro =
        std::find(s.args.begin(), s.args.end(), "-i") != s.args.end();
    const std::string expected =
        has_intro ? track(3000, intro + samples) : track(0, samples);
    const std::string note =
        s.on_stdin == piped::main_input ? "Reading from stdin.\n" : "";
    const std::string input = s.on_stdin == piped::main_input ? main_wav
                              : s.on_stdin == piped::intro    ? intro_wav
                                                              : "";
    run_options options{
        .cwd = dir.path(), .input = input, .ignore_sigpipe = true};
    // What the run wrote; an -o file that could not be created holds
    // nothing.
    const auto written = [&](const run_result &got) {
        if (s.output == into::pipe)
            return got.out;
        return std::filesystem::exists(dir / "out.pcm")
                   ? read_file(dir / "out.pcm")
                   : std::string();
    };
    const std::string preload = "LD_PRELOAD=" FAULT_LIBRARY;
    // A sanitizer runtime need not come first when the library is preloaded.
    const std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";

    options.env = {preload, asan, "ZAVRICK_FAULT_LOG=" + dir / "calls"};
    const run_result clean = run_zavrick(s.args, options);
    ASSERT_EQ(clean.status, 0) << clean.err;
    ASSERT_TRUE(same_bytes(expected, written(clean)));
    const auto counts = call_counts(dir / "calls");
    ASSERT_GT(counts.at("read"), 0u) << "the library is not loaded";

    const char *const faults[] = {"EIO", "ENOSPC", "EINTR", "EAGAIN", "short"};
    int cases = 0, survived = 0;
    for (const auto &[call, count] : counts) {
        for (unsigned long nth = 1; nth <= count; ++nth) {
            for (const std::string fault : faults) {
                const std::string wanted =
                    call + ":" + std::to_string(nth) + ":" + fault;
                SCOPED_TRACE(wanted);
                ::unlink((dir / "out.pcm").c_str());
                options.env = {preload, asan, "ZAVRICK_FAULT=" + wanted};
                const run_result got = run_zavrick(s.args, options);
                ++cases;
                EXPECT_TRUE(same_bytes(main_wav, read_file(dir / "in.wav")));
                EXPECT_TRUE(
                    same_bytes(intro_wav, read_file(dir / "intro.wav")));
                if (got.status == 0) {
                    ++survived;
                    EXPECT_EQ(got.err, note);
                    EXPECT_TRUE(same_bytes(expected, written(got)));
                    continue;
                }
                EXPECT_EQ(got.status, 1);
                EXPECT_NE(fault, "EINTR")
                    << "an interrupted call must be retried";
                EXPECT_NE(fault, "short") << "a short count must be carried on";
                EXPECT_TRUE(reports(call, got.err)) << got.err;
                if (s.output == into::file) {
                    EXPECT_EQ(written(got), "") << "a partial track survived";
                }
            }
        }
    }
    std::printf("%d injected faults, %d survived with the exact track\n", cases,
                survived);
}

INSTANTIATE_TEST_SUITE_P(Runs, FaultInjection, testing::ValuesIn(scenarios),
                         [](const auto &info) { return info.param.name; });

} // namespace

namespace {

// Why this build's allocations can't be made to fail, or null if they can.
const char *no_allocator_to_fail()
{
#ifdef __SANITIZE_ADDRESS__
    return "the sanitizer's allocator can't be replaced";
#else
    if (std::string(NO_MEMORY_LIBRARY).empty())
        return "no stand-in for this C library's allocator";
    return nullptr;
#endif
}

// As under a tight "ulimit -v": the program can't allocate at all, not
// even the C++ runtime's reserve for exceptions. Every run must end just as
// it does with memory to spare.
TEST(NoMemory, EveryRunEndsAsItWouldWithMemoryToSpare)
{
    if (const char *why = no_allocator_to_fail())
        GTEST_SKIP() << why;
    temp_dir dir;
    write_file(dir / "intro.wav", make_wav({.samples = sample_bytes(300, 1)}));
    write_file(dir / "in.wav", make_wav({.samples = sample_bytes(5000, 2)}));
    write_file(dir / "bad.wav", make_wav({.bits = 8}));
    const std::string piped = make_wav({.samples = sample_bytes(700, 3)});
    const struct {
        std::vector<std::string> args;
        std::string input; // on standard input
    } cases[] = {
        {{"-o", "out.pcm", "-l", "5", "-i", "intro.wav", "in.wav"}, ""},
        {{"-i", "intro.wav", "-"}, piped},
        {{"-o", "out.pcm", "-i", "/dev/stdin", "in.wav"}, piped},
        {{}, ""},
        {{"-h"}, ""},
        {{"-x"}, ""},
        {{"-o"}, ""},
        {{"-o", "out.pcm", "in.wav", "in.wav"}, ""},
        {{"-o", "out.pcm", "missing.wav"}, ""},
        {{"-o", "out.pcm", "bad.wav"}, ""},
        {{"-o", "in.wav", "in.wav"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.args));
        run_options options{.cwd = dir.path(), .input = c.input};
        write_file(dir / "out.pcm", "stale track");
        const run_result spare = run_zavrick(c.args, options);
        const std::string spare_track = read_file(dir / "out.pcm");
        options.env = {"LD_PRELOAD=" NO_MEMORY_LIBRARY};
        write_file(dir / "out.pcm", "stale track");
        const run_result none = run_zavrick(c.args, options);
        EXPECT_TRUE(none.status == 0 || none.status == 1) << none.status;
        EXPECT_EQ(none.status, spare.status);
        EXPECT_EQ(none.err, spare.err);
        EXPECT_TRUE(same_bytes(spare.out, none.out));
        EXPECT_TRUE(same_bytes(spare_track, read_file(dir / "out.pcm")));
    }
}

// A command line of more than the 16 words that need no memory: with none
// to be had, the run says so, and leaves every file it names as it was.
TEST(NoMemory, AHugeCommandLineSaysSoAndTouchesNothing)
{
    if (const char *why = no_allocator_to_fail())
        GTEST_SKIP() << why;
    temp_dir dir;
    const std::string wav = make_wav({.samples = sample_bytes(500, 2)});
    write_file(dir / "in.wav", wav);
    std::vector<std::string> loops;
    for (int i = 0; i < 9; ++i)
        loops.insert(loops.end(), {"-l", std::to_string(i)});
    const struct {
        const char *name;
        std::vector<std::string> args;
    } cases[] = {
        {"many options", {"-o", "out.pcm"}},
        {"many options, the input as -o", {"-o", "in.wav"}},
        {"too many inputs", {"-o", "out.pcm", "a", "b", "c", "d", "e", "f"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), loops.begin(), loops.end());
        args.push_back("in.wav");
        write_file(dir / "out.pcm", "stale track");
        const run_result got =
            run_zavrick(args, {.cwd = dir.path(),
                               .env = {"LD_PRELOAD=" NO_MEMORY_LIBRARY}});
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.err, "zavrick: Cannot allocate memory\n");
        EXPECT_EQ(read_file(dir / "out.pcm"), "stale track");
        EXPECT_EQ(read_file(dir / "in.wav"), wav);
    }
}

// A command line long enough that each of the run's lists takes its room
// from the heap, with one allocation failed at a time, the first, then the
// second, and on past the last the run makes: each run converts as it
// would with memory to spare, or says that there is none and leaves every
// file as it was.
TEST(NoMemory, EachAllocationOfAHugeCommandLineThatFailsIsReported)
{
    if (const char *why = no_allocator_to_fail())
        GTEST_SKIP() << why;
    temp_dir dir;
    const std::string wav = make_wav({.samples = sample_bytes(500, 2)});
    write_file(dir / "in.wav", wav);
    write_file(dir / "intro.wav", make_wav({.samples = sample_bytes(40, 3)}));
    std::vector<std::string> args;
    for (int i = 0; i < 17; ++i)
        args.insert(args.end(), {"-o", "out.pcm", "-i", "intro.wav"});
    args.push_back("in.wav");
    write_file(dir / "out.pcm", "stale track");
    const run_result spare = run_zavrick(args, {.cwd = dir.path()});
    ASSERT_EQ(spare.status, 0) << spare.err;
    const std::string track = read_file(dir / "out.pcm");
    int refused = 0;
    bool converted = false;
    for (int n = 1; n <= 16; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        write_file(dir / "out.pcm", "stale track");
        const run_result got =
            run_zavrick(args, {.cwd = dir.path(),
                               .env = {"LD_PRELOAD=" NO_MEMORY_LIBRARY,
                                       "NO_MEMORY_FOR=" + std::to_string(n)}});
        converted = got.status == 0;
        if (converted) {
            EXPECT_EQ(got.err, "");
            EXPECT_TRUE(same_bytes(track, read_file(dir / "out.pcm")));
        } else {
            ++refused;
            EXPECT_EQ(got.status, 1);
            EXPECT_EQ(got.err, "zavrick: Cannot allocate memory\n");
            EXPECT_EQ(read_file(dir / "out.pcm"), "stale track");
        }
        EXPECT_EQ(read_file(dir / "in.wav"), wav);
    }
    EXPECT_TRUE(converted) << "the last allocation failed too";
    EXPECT_GT(refused, 0) << "no run needed memory";
}

} // namespace
