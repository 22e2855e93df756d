// The program as its users run it: command lines, messages, exit statuses
// and the bytes of the tracks it writes.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/fifo_feeder.hpp"
#include "tests/support/messages.hpp"
#include "tests/support/run_zavrick.hpp"
#include "tests/support/same_bytes.hpp"
#include "tests/support/sample_cases.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_platform.hpp"
#include "tests/support/wav_builder.hpp"

namespace {

// Runs the program with chosen arguments and streams, then compares its exit status, its messages
// and the bytes of its track with exact expected values. The tests build a workspace, whose
// temporary folder becomes the run's working directory, add the files a case needs, and call its
// run method. Many are tables of cases looped over in one workspace, so what one case leaves on
// disk is still there for the next. Blocks under _WIN32 hold what differs between Windows and
// POSIX.
const std::string help_text =
    "zavrick " ZAVRICK_VERSION "\n"
    "\n"
    "Usage: zavrick [-o outfile] [-l looppoint] [-i introfile] FILE.wav\n"
    "Converts wave-files to a MSU1-compatible format.\n"
    "Input is required to be a RIFF WAVE file in 16bit, 44.1kHz, 2ch PCM "
    "format.\n"
    "Set filename to '-' to read from stdin.\n"
    "\n"
    "Arguments:\n"
    "  -i <file.wav>            Put <file.wav> before the main input file.\n"
    "  -l <looppoint>           Set sample (relative to beginning of input "
    "file)\n"
    "                           from which to loop, decimal or hexadecimal "
    "(0xabcd)\n"
    "  -o <outfile.pcm>         Outputs to given filename, default is stdout\n"
    "  -h                       Print this help\n";

// A folder holding in.wav, 1000 frames, and bad.wav, whose header fails.
struct workspace {
    temp_dir dir;
    // 1000 frames of 16-bit stereo, four bytes each, make 4000 bytes. Being a member initialiser,
    // it is ready before the constructor body writes in.wav, so tests can compare tracks with the
    // very bytes the file holds.
    const std::string samples = sample_bytes(1000);
    workspace()
    {
        write_file(dir / "in.wav", make_wav({.samples = samples}));
        // One channel instead of two makes the header fail, which is why bad_header ends in "1ch".
        write_file(dir / "bad.wav", make_wav({.channels = 1}));
    }
    // The options are taken by value, so setting the folder changes only this call's copy, and a
    // cwd passed in by a test is replaced. Names given without a folder in the arguments therefore
    // mean files of this workspace.
    run_result run(const std::vector<std::string> &args,
                   run_options options = {}) const
    {
        options.cwd = dir.path();
        return run_zavrick(args, options);
    }
};

// Both streams are whole expected texts, not fragments: an extra or missing line fails the case.
struct message_case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
};

// The cases share one workspace and run in order, so a case must not depend on a file that an
// earlier one could have created or emptied.
void expect_runs(const workspace &ws, const std::vector<message_case> &cases)
{
    for (const message_case &c : cases) {
        SCOPED_TRACE(describe(c.args));
        const run_result got = ws.run(c.args);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(without_returns(got.out), c.out); // help is text
        EXPECT_EQ(got.err, c.err);
    }
}

// The first half of the message for bad.wav. The program follows it with a line saying whether the
// intro or the main input failed, and the cases append that line themselves.
const std::string bad_header = "zavrick: Not in 16bit 44.1kHz stereo!\n"
                               "         Got instead: 16bit, 44100Hz, 1ch\n";

// A run left with no input name prints the help and succeeds, even with options given: in "-l 5"
// the 5 is the value of -l, so no name remains. Wrong options and arguments end with status 1 and
// nothing on standard output.
TEST(CommandLine, HelpUsageAndArgumentErrors)
{
    const workspace ws;
    // Options are scanned up to the first name, so "in.wav -o out.pcm" counts as three inputs.
    // Letters are taken byte by byte: "--help" stops at its second dash, and é, the bytes C3 A9,
    // is reported by its first byte alone, in octal: 0xC3 is 195, or 303.
    expect_runs(
        ws,
        {
            {{}, 0, help_text, ""},
            {{"-h"}, 0, help_text, ""},
            {{"-h", "in.wav"}, 0, help_text, ""},
            {{"-l", "5"}, 0, help_text, ""},
            {{"-x", "in.wav"}, 1, "", "zavrick: Unknown option -x\n" + usage},
            {{"-?"}, 1, "", "zavrick: Unknown option -?\n" + usage},
            {{"--help"}, 1, "", "zavrick: Unknown option --\n" + usage},
            // A letter reaches the terminal only as text, as names do.
            {{"-\x1b"}, 1, "", "zavrick: Unknown option -\\033\n" + usage},
            {{"-\n"}, 1, "", "zavrick: Unknown option -\\012\n" + usage},
            {{"-\xc3\xa9"}, 1, "", "zavrick: Unknown option -\\303\n" + usage},
            {{"-o"},
             1,
             "",
             "zavrick: Option -o requires an argument\n" + usage},
            {{"-l"},
             1,
             "",
             "zavrick: Option -l requires an argument\n" + usage},
            {{"-i"},
             1,
             "",
             "zavrick: Option -i requires an argument\n" + usage},
            {{"a.wav", "b.wav"}, 1, "", "Too many input files.\n" + usage},
            {{"in.wav", "-o", "out.pcm"},
             1,
             "",
             "Too many input files.\n" + usage},
            {{"missing.wav"}, 1, "", "zavrick: can't open missing.wav\n"},
            {{"-o", "no/such/dir.pcm", "in.wav"},
             1,
             "",
             "zavrick: can't open no/such/dir.pcm\n"},
            // The intro is opened while the options are scanned, before the
            // input name is looked at.
            {{"-i", "missing.wav", "also-missing.wav"},
             1,
             "",
             "zavrick: can't open missing.wav\n"},
            // An input that can't be opened ends the run before the intro's
            // header is examined.
            {{"-i", "bad.wav", "missing.wav"},
             1,
             "",
             "zavrick: can't open missing.wav\n"},
            {{"-i", "bad.wav", "in.wav"},
             1,
             "",
             bad_header + "zavrick: Intro file did not validate.\n"},
            {{"bad.wav"},
             1,
             "",
             bad_header + "zavrick: Input WAV data did not validate.\n"},
            // Only the intro is checked when both headers are bad.
            {{"-i", "bad.wav", "bad.wav"},
             1,
             "",
             bad_header + "zavrick: Intro file did not validate.\n"},
#ifndef _WIN32
            // Windows does not open a folder as a file.
            {{"."},
             1,
             "",
             "zavrick: can't read .\n         Is a directory\n"
             "zavrick: Input WAV data did not validate.\n"},
            {{"-i", ".", "in.wav"},
             1,
             "",
             "zavrick: can't read .\n         Is a directory\n"
             "zavrick: Intro file did not validate.\n"},
#endif
        });
}

// The dash means standard input, and so does a name that starts with a dash and is reached through
// "--", which ends the options.
TEST(CommandLine, StandardInputIsReadForADashName)
{
    const workspace ws;
    const std::string wav = make_wav({.samples = sample_bytes(300, 3)});
    // Its 5 frames differ from the 300 on standard input, so opening this file by mistake would
    // show in the track as well as in the missing "Reading from stdin." line.
    write_file(ws.dir / "-x", wav_of(5)); // must not be opened
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-"}, {"--", "-x"}, {"--", "-"}}) {
        SCOPED_TRACE(describe(args));
        const run_result got = ws.run(args, {.input = wav});
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.err, "Reading from stdin.\n");
        EXPECT_TRUE(same_bytes(track(0, sample_bytes(300, 3)), got.out));
    }
    // The line about standard input comes before the header error, so the main input is chosen
    // before the intro is examined.
    const run_result bad = ws.run({"-i", "bad.wav", "-"}, {.input = wav});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Reading from stdin.\n" + bad_header +
                           "zavrick: Intro file did not validate.\n");
}

#ifndef _WIN32
// /dev/full has no match on Windows.
TEST(CommandLine, HelpThatCannotBeWrittenIsAFailure)
{
    if (!has_full_device())
        GTEST_SKIP() << "no /dev/full here";
    const workspace ws;
    // Opening /dev/full succeeds and writing to it fails with "No space left on device", so the
    // run has to notice the failed write itself; merely having printed the help is not success.
    const run_result got = ws.run({"-h"}, {.stdout_file = "/dev/full"});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(
        got.err,
        "zavrick: can't write stdout\n         No space left on device\n");
}

#endif

struct loop_case {
    std::vector<std::string> args;
    std::uint32_t loop_point;
};

// The loop point in the track is the value of -l plus the number of intro frames, kept in 32 bits.
// With "-l 10" and the 100-frame intro that is 110; without -l it is just 100.
TEST(Conversion, LoopPointFromTheCommandLineAndTheIntro)
{
    const workspace ws;
    const std::string intro = sample_bytes(100, 5);
    write_file(ws.dir / "intro400.wav", make_wav({.samples = intro}));
    // 402 bytes are 100 frames and half of another. The two spare bytes count for nothing and are
    // not copied either: the expected track holds the intro without "xy", so the main input still
    // starts on a frame boundary.
    write_file(ws.dir / "intro402.wav", make_wav({.samples = intro + "xy"}));
    // Declared sizes larger than what the files hold: frames are counted
    // from the bytes that are there. Each intro holds the same 100 frames.
    write_file(ws.dir / "intro-cut.wav",
               make_wav({.data_size = 4000, .samples = intro}));
    // The largest 32-bit size, as a header might hold when its writer did not know the length. The
    // intro still counts as the 100 frames present.
    write_file(ws.dir / "intro-unknown.wav",
               make_wav({.data_size = 0xFFFFFFFF, .samples = intro}));
    // A chunk behind the samples is not sound.
    write_file(
        ws.dir / "intro-list.wav",
        make_wav({.samples = intro, .trailer = "LIST" + le32(4) + "INFO"}));
    // Numbers are read with C's prefixes, so "020" is octal 16, and reading stops at the first
    // character that does not fit: "12abc" is 12 and "abc" is 0. 0x123456789 is too large and
    // becomes 0x7FFFFFFF. In "-lo" the o is the value of -l, not another option. The last -l wins,
    // and an intro replaced by a later -i is not checked, so bad.wav does no harm there.
    const loop_case cases[] = {
        {{"in.wav"}, 0},
        {{"-l", "16", "in.wav"}, 16},
        {{"-l", "0x10", "in.wav"}, 16},
        {{"-l", "020", "in.wav"}, 16},
        {{"-l", "abc", "in.wav"}, 0},
        {{"-l", "12abc", "in.wav"}, 12},
        {{"-l", "-1", "in.wav"}, 0xFFFFFFFF},
        {{"-l", "0x123456789", "in.wav"}, 0x7FFFFFFF},
        {{"-l", "0x12345678", "in.wav"}, 0x12345678},
        {{"-l5", "-l", "7", "in.wav"}, 7},
        {{"-lo", "in.wav"}, 0},
        {{"-i", "intro400.wav", "-l", "10", "in.wav"}, 110},
        {{"-i", "intro400.wav", "in.wav"}, 100},
        {{"-l", "-100", "-i", "intro400.wav", "in.wav"}, 0},
        {{"-i", "intro402.wav", "in.wav"}, 100},
        {{"-i", "intro-cut.wav", "in.wav"}, 100},
        {{"-i", "intro-unknown.wav", "in.wav"}, 100},
        {{"-i", "intro-list.wav", "in.wav"}, 100},
        {{"-i", "bad.wav", "-i", "intro400.wav", "in.wav"}, 100},
        // The sum wraps around in 32 bits.
        {{"-l", "0x7fffffff", "-i", "intro400.wav", "in.wav"}, 0x80000063},
    };
    for (const loop_case &c : cases) {
        // One expected intro serves each case with -i, because the intro that wins holds the same
        // 100 frames in each of them.
        const bool has_intro =
            std::find(c.args.begin(), c.args.end(), "-i") != c.args.end();
        const std::string intro_samples = has_intro ? intro : "";
        SCOPED_TRACE(describe(c.args));
        const run_result got = ws.run(c.args);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.err, "");
        EXPECT_TRUE(same_bytes(track(c.loop_point, intro_samples + ws.samples),
                               got.out));
    }
}

// How an input reaches the program: as a file, through a pipe on standard
// input, or through a named pipe.
enum class way { file, stdin_pipe, named_pipe };
// What the input is to the run, and where the track goes.
enum class role { main_input, intro };
// Decides two things for a run: whether it gets "-o out.pcm", and whether its track is read back
// from that file or from the captured output.
enum class into { standard_output, file };

// Each sample case runs in each combination of way, role and destination: 3 x 2 x 2 = 12 runs on
// POSIX and 1 x 2 x 2 = 4 on Windows.
TEST(Conversion, TheSamplesAreTheDataChunkInWholeFrames)
{
    const workspace ws;
    const way ways[] = {
        way::file,
#ifndef _WIN32
        way::stdin_pipe, way::named_pipe, // /dev/stdin and FIFOs are POSIX's
#endif
    };
    for (const sample_case &c : sample_cases()) {
        write_file(ws.dir / "case.wav", c.wav);
        for (const way how : ways) {
            // Indexed by the value of way, so the order here must follow the order of that enum. A
            // new way needs its name at the same position.
            const char *names[] = {"case.wav", "/dev/stdin", "fifo.wav"};
            const std::string name = names[static_cast<int>(how)];
            // Only the run that reads standard input is fed through it; the others get an empty
            // input.
            const run_options fed{.input = how == way::stdin_pipe ? c.wav : ""};
            for (const role as : {role::main_input, role::intro}) {
                for (const into to : {into::standard_output, into::file}) {
                    const bool intro = as == role::intro;
                    std::vector<std::string> args;
                    if (to == into::file)
                        args = {"-o", "out.pcm"};
                    if (intro) {
                        // The intro on standard input goes by the name /dev/stdin, while the main
                        // input uses "-". The loop point of 10 shows that the intro's frames are
                        // added to -l and do not replace it.
                        args.insert(args.end(), {"-l", "10", "-i", name});
                        args.push_back("in.wav");
                    } else {
                        args.push_back(how == way::stdin_pipe ? "-" : name);
                    }
                    SCOPED_TRACE(std::string(c.name) + ": " + describe(args));
#ifndef _WIN32
                    // A pipe's bytes can be read only once, so each run gets a feeder of its own.
                    // It is started before the run and destroyed at the end of this pass of the
                    // loop, before the next one is made at the same path.
                    std::optional<fifo_feeder> fifo;
                    if (how == way::named_pipe)
                        fifo.emplace(ws.dir / "fifo.wav", c.wav);
#endif
                    const run_result got = ws.run(args, fed);
                    // A file's end can be found beforehand, a pipe's cannot, so a main input may
                    // give different samples for the same bytes: known from a file, streamed from
                    // a pipe. An intro gives the known samples either way.
                    const std::string &samples =
                        how == way::file ? c.known : c.streamed;
                    // Whatever way the intro comes, its frames are counted.
                    const std::string expected =
                        intro ? track(10 + c.frames, c.known + ws.samples)
                              : track(0, samples);
                    EXPECT_EQ(got.status, 0);
                    EXPECT_TRUE(
                        same_bytes(expected, to == into::file
                                                 ? read_file(ws.dir / "out.pcm")
                                                 : got.out));
                }
            }
        }
    }
}

// The intro comes from a file and the main input from a pipe. The loop point is 2500 intro frames
// plus the 3 of -l, or 2503, and the main input's first byte must follow the intro's last with
// nothing between them.
TEST(Conversion, IntroSamplesComeDirectlyBeforeTheMainInput)
{
    const workspace ws;
    const std::string intro = sample_bytes(2500, 4);
    write_file(ws.dir / "intro.wav", make_wav({.samples = intro}));
    const run_result got =
        ws.run({"-o", "out.pcm", "-i", "intro.wav", "-l", "3", "-"},
               {.input = make_wav({.samples = ws.samples})});
    EXPECT_EQ(got.status, 0);
    EXPECT_TRUE(same_bytes(track(2503, intro + ws.samples),
                           read_file(ws.dir / "out.pcm")));
}

TEST(Conversion, ReadsPipesThatArriveInOddPieces)
{
    const workspace ws;
    const std::string samples = sample_bytes(40000, 6);
    const std::string wav = make_wav({.samples = samples});
    // 3, 7 and 4099 are no multiples of the four bytes of a frame, so pieces end inside frames,
    // and the small ones inside header fields too. 4099 is also just above 4096, so its pieces do
    // not line up with blocks of that size.
    for (const std::size_t piece : {1u, 3u, 7u, 4099u}) {
        // Tiny pieces get a short input to keep the number of writes low: 600 one-byte pieces
        // instead of 160,044. The header still declares all 160,000 sample bytes, so these runs
        // also cover an input that ends early.
        const std::size_t length = piece < 4096 ? 600 : wav.size();
        const std::string input = wav.substr(0, length);
        const run_result got = ws.run({"-"}, {.input = input, .piece = piece});
        EXPECT_EQ(got.status, 0) << piece;
        // The header takes 44 bytes, so the short input leaves 600 - 44 = 556 sample bytes, which
        // is 139 whole frames. A length that left part of a frame would need a different expected
        // track.
        EXPECT_TRUE(same_bytes(track(0, input.substr(44)), got.out)) << piece;
        const run_result to_file =
            ws.run({"-o", "out.pcm", "-"}, {.input = input, .piece = piece});
        EXPECT_EQ(to_file.status, 0) << piece;
        EXPECT_TRUE(same_bytes(track(0, input.substr(44)),
                               read_file(ws.dir / "out.pcm")))
            << piece;
    }
#ifndef _WIN32
    // A pipe under another name can't seek; it is read as standard input is.
    const run_result named = ws.run({"/dev/stdin"}, {.input = wav});
    EXPECT_EQ(named.status, 0);
    // No "Reading from stdin." here: that line goes with reading standard input by the dash, not
    // with a path that happens to lead there.
    EXPECT_EQ(named.err, "");
    EXPECT_TRUE(same_bytes(track(0, samples), named.out));
#endif
}

// The -o file is opened as soon as the option is scanned, before later arguments are known to be
// good. Whatever stops the run afterwards, the file exists and is empty.
TEST(OutputFile, IsCreatedWhenScannedAndEmptyUnlessTheRunSucceeds)
{
    const workspace ws;
    const std::vector<std::string> ends[] = {
        {"-o", "out.pcm"},
        {"-o", "out.pcm", "-h"},
        {"-o", "out.pcm", "-x"},
        {"-o", "out.pcm", "-l"},
        {"-o", "out.pcm", "a.wav", "b.wav"},
        {"-o", "out.pcm", "missing.wav"},
        {"-o", "out.pcm", "-i", "missing.wav", "in.wav"},
        {"-o", "out.pcm", "bad.wav"},
        {"-o", "out.pcm", "-i", "bad.wav", "in.wav"},
        {"-o", "out.pcm", "."},
        // An earlier -o is created but never written.
        {"-o", "out.pcm", "-o", "other.pcm", "in.wav"},
    };
    for (const auto &args : ends) {
        SCOPED_TRACE(describe(args));
        // Stale contents from an earlier run must not survive.
        write_file(ws.dir / "out.pcm", "stale track");
        // Two runs for two starting points: the first finds an old track and must empty it, the
        // second finds no file and must create it. Either alone would miss half of the rule.
        ws.run(args);
        EXPECT_EQ(read_file(ws.dir / "out.pcm"), "");
        std::filesystem::remove(ws.dir / "out.pcm");
        ws.run(args);
        EXPECT_TRUE(std::filesystem::exists(ws.dir / "out.pcm"));
    }
}

#ifndef _WIN32
// Full devices, file size limits and SIGPIPE are POSIX matters.
TEST(OutputFile, AFullDeviceIsAFailedWrite)
{
    if (!has_full_device())
        GTEST_SKIP() << "no /dev/full here";
    const workspace ws;
    const run_result full = ws.run({"-o", "/dev/full", "in.wav"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "zavrick: can't write /dev/full\n"
                        "         No space left on device\n");

    // Without -o the same failure is reported under the name "stdout".
    const run_result stdout_full =
        ws.run({"in.wav"}, {.stdout_file = "/dev/full"});
    EXPECT_EQ(stdout_full.status, 1);
    EXPECT_EQ(stdout_full.err, "zavrick: can't write stdout\n"
                               "         No space left on device\n");
}

TEST(OutputFile, FailedWritesAreReportedAndLeaveNoPartialTrack)
{
    const workspace ws;
    // 50,000 frames are 200,000 sample bytes, well above the limit of 65,536, so the writing has
    // begun when it fails.
    const std::string big = wav_of(50000);
    write_file(ws.dir / "big.wav", big);

    // As after "ulimit -f": the write fails part way through the copy.
    const run_result limited =
        ws.run({"-o", "out.pcm", "big.wav"}, {.file_size_limit = 65536});
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.err, "zavrick: can't write out.pcm\n"
                           "         File too large\n");
    // The bytes written before the limit was reached must be gone again, or a cut-off track could
    // pass for a finished one.
    EXPECT_EQ(read_file(ws.dir / "out.pcm"), "");

    const run_result sigpipe =
        ws.run({"big.wav"}, {.stdout_reader_gone = true});
    // By default a write to a pipe without a reader ends the process by signal, which shells
    // report as 128 plus the signal's number. With SIGPIPE ignored, the same write returns an
    // error, and the next run must report it as a failed write.
    EXPECT_EQ(sigpipe.status, 128 + SIGPIPE);
    const run_result epipe = ws.run(
        {"big.wav"}, {.stdout_reader_gone = true, .ignore_sigpipe = true});
    EXPECT_EQ(epipe.status, 1);
    EXPECT_EQ(epipe.err, "zavrick: can't write stdout\n         Broken pipe\n");
}

TEST(OutputFile, AnIntroThatCanNotBeCopiedToATemporaryFileIsAFailure)
{
    const workspace ws;
    const std::string big = wav_of(50000);
    // The frames of an intro from a pipe must be counted before the track can start, since the
    // loop point depends on them, so the pipe is first copied to a file in TMPDIR. One case has no
    // such folder, the other runs out of room part way. The message names the folder, not the file
    // in it.
    const struct {
        const char *name;
        run_options options;
        std::string err;
    } cases[] = {
        {"no such folder",
         {.input = big, .env = {"TMPDIR=/no/such/folder"}},
         "zavrick: can't write /no/such/folder\n"
         "         No such file or directory\n"},
        {"file size limit",
         {.input = big,
          .file_size_limit = 65536,
          .env = {"TMPDIR=" + ws.dir.path()}},
         "zavrick: can't write " + ws.dir.path() +
             "\n         File too large\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(ws.dir / "out.pcm", "stale track");
        const run_result got =
            ws.run({"-o", "out.pcm", "-i", "/dev/stdin", "in.wav"}, c.options);
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.err, c.err);
        EXPECT_EQ(read_file(ws.dir / "out.pcm"), "");
        for (const auto &entry :
             std::filesystem::directory_iterator(ws.dir.path())) {
            // Searching backwards from position 0 can match only at the start of the name, so this
            // rejects names that begin with "zavrick-".
            EXPECT_NE(entry.path().filename().string().rfind("zavrick-", 0), 0u)
                << "a temporary file was left behind";
        }
    }
}

#endif

// An output that is also an input would be emptied before it was read. The inputs are compared as
// files and not by name, for outputs named by -o and for standard output alike.
TEST(OutputFile, NeverOverwritesAnInput)
{
    const workspace ws;
    // Read once, before the first case, and compared after each one, so a case that damages in.wav
    // is caught at once.
    const std::string song = read_file(ws.dir / "in.wav");
    // A second name for the same file: comparing paths would find link.wav and in.wav different,
    // though writing one changes the other.
    std::filesystem::create_hard_link(ws.dir / "in.wav", ws.dir / "link.wav");
    write_file(ws.dir / "other.wav", wav_of(10));
    // An empty err stands for a run that succeeds. Several rows pair the clash with bad.wav to
    // show that the clash is found before a header is examined. In the last row the limit of 4
    // allows descriptors 0 to 3: three standard streams and the -o file, so opening the intro
    // fails.
    const struct {
        std::vector<std::string> args;
        run_options options;
        std::string err;
    } cases[] = {
        {{"-o", "in.wav", "in.wav"},
         {},
         "zavrick: in.wav: input file is output file\n"},
        {{"-o", "link.wav", "in.wav"},
         {},
         "zavrick: in.wav: input file is output file\n"},
        {{"-o", "in.wav", "-o", "out.pcm", "in.wav"},
         {},
         "zavrick: in.wav: input file is output file\n"},
        {{"-o", "link.wav", "-i", "in.wav", "bad.wav"},
         {},
         "zavrick: in.wav: input file is output file\n"},
        {{"in.wav"},
         {.stdout_file = "in.wav"},
         "zavrick: in.wav: input file is output file\n"},
        {{"-i", "link.wav", "bad.wav"},
         {.stdout_file = "in.wav"},
         "zavrick: link.wav: input file is output file\n"},
        {{"-"},
         {.stdin_file = "in.wav", .stdout_file = "link.wav"},
         "Reading from stdin.\nzavrick: stdin: input file is output file\n"},
        {{"-o", "in.wav", "-"},
         {.stdin_file = "in.wav"},
         "Reading from stdin.\nzavrick: stdin: input file is output file\n"},
        {{"-o", "in.wav", "--", "-x"},
         {.stdin_file = "in.wav"},
         "Reading from stdin.\nzavrick: stdin: input file is output file\n"},
        // An earlier -i names the file of -o, though a later one wins.
        {{"-o", "in.wav", "-i", "in.wav", "-i", "other.wav", "other.wav"},
         {},
         "zavrick: in.wav: input file is output file\n"},
        // Runs that end before the inputs are read or compared leave a file
        // alone that the command line names as an input.
        {{"-i", "in.wav", "-o", "in.wav"}, {}, ""},
        {{"-o", "in.wav", "-h", "in.wav"}, {}, ""},
        {{"-i", "in.wav", "-o", "in.wav", "missing.wav"},
         {},
         "zavrick: can't open missing.wav\n"},
        {{"-o", "in.wav", "-i", "missing.wav", "in.wav"},
         {},
         "zavrick: can't open missing.wav\n"},
        {{"-o", "in.wav", "in.wav", "-l", "5"},
         {},
         "Too many input files.\n" + usage},
        {{"-o", "in.wav", "-x", "in.wav"},
         {},
         "zavrick: Unknown option -x\n" + usage},
        // Nor does the help text go over an input.
        {{"-h", "in.wav"},
         {.stdout_file = "in.wav"},
         "zavrick: in.wav: input file is output file\n"},
        {{"-h", "in.wav"},
         {.stdout_file = "link.wav", .stdout_read_write = true},
         "zavrick: in.wav: input file is output file\n"},
        {{"-h", "-"},
         {.stdin_file = "in.wav",
          .stdout_file = "in.wav",
          .stdout_read_write = true},
         "zavrick: stdin: input file is output file\n"},
#ifndef _WIN32
        // No descriptor is left for the intro.
        {{"-o", "in.wav", "-i", "other.wav", "in.wav"},
         {.open_files_limit = 4},
         "zavrick: can't open other.wav\n"},
#endif
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.args));
        // Put back before each case, so that finding out.pcm empty afterwards is the doing of that
        // case and not of an earlier one.
        write_file(ws.dir / "out.pcm", "stale track");
        const run_result got = ws.run(c.args, c.options);
        EXPECT_EQ(got.err, c.err);
        EXPECT_EQ(got.status, c.err.empty() ? 0 : 1);
        EXPECT_TRUE(same_bytes(song, read_file(ws.dir / "in.wav")));
        // Every other -o file is left empty.
        if (std::find(c.args.begin(), c.args.end(), "out.pcm") !=
            c.args.end()) {
            EXPECT_EQ(read_file(ws.dir / "out.pcm"), "");
        }
    }
}

// Every -i file stays open to the end of the run: an earlier intro's
// descriptor, were it closed when a later -i won, would be taken by the
// next file opened, and an -o file compared through it would be compared
// with itself.
TEST(OutputFile, IsNeverTakenForAnEarlierIntro)
{
    const workspace ws;
    write_file(ws.dir / "a.wav", wav_of(10));
    write_file(ws.dir / "b.wav", wav_of(10));
    // This text does not start with "MSU1", so finding those four bytes at the end proves that a
    // new track was written.
    write_file(ws.dir / "out.pcm", "an old track");
    const run_result got =
        ws.run({"-i", "a.wav", "-i", "b.wav", "-o", "out.pcm", "in.wav"});
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(read_file(ws.dir / "out.pcm").substr(0, 4), "MSU1");
}

// The files of a folder, by name, with what they hold.
std::map<std::string, std::string> folder_contents(const temp_dir &dir)
{
    std::map<std::string, std::string> files;
    for (const auto &entry :
         std::filesystem::directory_iterator(fs_path(dir.path()))) {
        // u8string gives the name in UTF-8 whatever the code page is. Going through string() on
        // Windows would convert it to the ANSI code page and could lose the very differences these
        // tests look for. The copy on the next line is needed because its characters are char8_t.
        const std::u8string name = entry.path().filename().u8string();
        const std::string utf8(name.begin(), name.end());
        files[utf8] = read_file(dir / utf8);
    }
    return files;
}

#ifdef _WIN32
// On Windows messages must reach both a pipe and a file with a carriage return before the newline.
// It is used where the bytes are compared as written, through err_as_written and the log file.
const std::string line_end = "\r\n";
#else
const std::string line_end = "\n";
#endif

// Pack makers name tracks after game titles, in any script. Each name must
// reach the file system as typed: on Windows never through the ANSI code
// page, whose "best fit" turns the full-width FF6 into FF6 and é into e.
TEST(FileNames, EachIsOpenedAsTypedAndNoOtherFileIsTouched)
{
    const workspace ws;
    // A folder of its own, so that err.log does not turn up in the listings of the workspace that
    // are compared before and after a run.
    const temp_dir logs;
    // The ASCII look-alikes that a best-fit mapping would open instead.
    write_file(ws.dir / "FF6.wav", wav_of(50, 1));
    // Its contents are compared after each run, so a track written to this name instead of the
    // full-width one shows as a changed file.
    write_file(ws.dir / "FF6.pcm", "another game's track");
    write_file(ws.dir / "Pokemon Cafe.wav", wav_of(50, 2));
    write_file(ws.dir / "Pokemon Cafe.pcm", "another game's track");
    const char *const names[] = {
        "\uFF26\uFF26\uFF16",                   // ＦＦ６, full-width
        "\u30D5\u30A1\u30A4\u30CA\u30EB",       // ファイナル
        "\u041F\u0440\u0438\u043C\u0435\u0440", // Пример
        "Pok\u00E9mon Caf\u00E9",               // accented Latin
        "\U0001F3AE boss",                      // an emoji
        "\u301Cwave dash\u301C",                // 〜, outside some code pages
        "two  spaces",
    };
    // Raised before each use, so each name's file has samples of its own and a track made from
    // another name's file would not match.
    unsigned seed = 10;
    for (const std::string name : names) {
        const std::string samples = sample_bytes(300, ++seed);
        write_file(ws.dir / (name + ".wav"), make_wav({.samples = samples}));
        // The name is used first as input and output, then as intro and output, so that it passes
        // through each option that opens a file. In the second run the loop point is 300 intro
        // frames plus 3, or 303.
        const struct {
            std::vector<std::string> args;
            std::string track;
        } conversions[] = {
            {{"-o", name + ".pcm", name + ".wav"}, track(0, samples)},
            {{"-l", "3", "-i", name + ".wav", "-o", name + ".pcm", "in.wav"},
             track(303, samples + ws.samples)},
        };
        for (const auto &c : conversions) {
            SCOPED_TRACE(describe(c.args));
            // Taken before the run and changed in one entry only. Comparing the whole folder with
            // it afterwards shows that the right track was written and also that no other file was
            // created, changed or removed.
            auto expected = folder_contents(ws.dir);
            expected[name + ".pcm"] = c.track;
            const run_result got = ws.run(c.args);
            EXPECT_EQ(got.status, 0);
            EXPECT_EQ(got.err, "");
            EXPECT_EQ(folder_contents(ws.dir), expected);
        }
        const struct {
            std::vector<std::string> args;
            std::string err;
        } failures[] = {
            {{"-o", "out.pcm", "no " + name + ".wav"},
             "zavrick: can't open no " + name + ".wav" + line_end},
            {{"-o", name + ".wav", name + ".wav"},
             "zavrick: " + name + ".wav: input file is output file" + line_end},
        };
        for (const auto &c : failures) {
            SCOPED_TRACE(describe(c.args));
            auto before = folder_contents(ws.dir);
            const run_result got = ws.run(c.args);
            EXPECT_EQ(got.status, 1);
            EXPECT_EQ(got.err_as_written, c.err);
            auto after = folder_contents(ws.dir);
            // Removed from both listings because the first failure creates out.pcm, or empties the
            // one left by an earlier name, while the second does not touch it.
            before.erase("out.pcm");
            after.erase("out.pcm"); // created, and left empty
            EXPECT_EQ(after, before);
            // The same message, with standard error a file.
            ws.run(c.args, {.stderr_file = logs / "err.log"});
            // The file is compared as a whole, so it must hold the messages of the latest run and
            // nothing from the runs before.
            EXPECT_EQ(read_file(logs / "err.log"), c.err);
        }
    }
}

#ifdef _WIN32
// Windows can hand over a name that no UTF-8 holds: an unpaired surrogate.
// It opens no file, least of all the one whose name has U+FFFD in its
// place, and is shown with U+FFFD.
TEST(FileNames, AnUnpairedSurrogateNamesNoFile)
{
    const workspace ws;
    // These three bytes follow the pattern of a three-byte UTF-8 character, but UTF-8 does not
    // allow surrogates, so a strict conversion would put U+FFFD here. That would lead straight to
    // the files created below.
    const std::string lone = "\xED\xA0\x80"; // U+D800, kept as its code point
    const std::string shown = "\uFFFD";
    write_file(ws.dir / ("a" + shown + ".wav"), wav_of(20));
    write_file(ws.dir / ("b" + shown + ".pcm"), "another track");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"a" + lone + ".wav"}, "zavrick: can't open a" + shown + ".wav\r\n"},
        {{"-i", "a" + lone + ".wav", "in.wav"},
         "zavrick: can't open a" + shown + ".wav\r\n"},
        {{"-o", "b" + lone + ".pcm", "in.wav"},
         "zavrick: can't open b" + shown + ".pcm\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.args));
        const auto before = folder_contents(ws.dir);
        const run_result got = ws.run(c.args);
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err_as_written, c.err);
        auto after = folder_contents(ws.dir);
        after.erase("out.pcm");
        // Equal listings show that the look-alike track kept its contents and that no new file was
        // made for the -o name.
        EXPECT_EQ(after, before);
    }
}
#endif

#ifdef _WIN32
// Names come without their folder, so a caller has to join them to it again. The folder must
// exist, or the iterator throws.
std::vector<std::string> files_in(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry :
         std::filesystem::directory_iterator(fs_path(folder)))
        names.push_back(entry.path().filename().string());
    return names;
}

// An intro from a pipe is copied into a temporary file first, to be
// counted. Windows has no unnamed files: the copy must be gone however the
// run ends, even when it is ended from outside while it copies.
TEST(TemporaryFiles, NoCopyOfAnIntroOutlivesTheRun)
{
    const workspace ws;
    // Made for this test and empty at the start, so whatever is found in it after a run was left
    // there by that run.
    const std::string tmp = ws.dir / "tmp";
    std::filesystem::create_directory(fs_path(tmp));
    const std::string intro = make_wav({.samples = sample_bytes(400000, 7)});
    // The whole intro is 1,600,044 bytes, 400,000 frames and the header, so half of it is 800,022.
    // The copy is then certainly under way and certainly not finished.
    const std::string half = intro.substr(0, intro.size() / 2);
    // The order must match end_names below, which is indexed by these values.
    enum class ends { converted, failed_after_the_copy, terminated };
    const struct {
        ends how;
        const char *main_input;
        std::string fed;
        after_feeding then;
        int status;
        std::string err;
    } cases[] = {
        {ends::converted, "in.wav", intro, after_feeding::close, 0, ""},
        {ends::failed_after_the_copy, "bad.wav", intro, after_feeding::close, 1,
         bad_header + "zavrick: Input WAV data did not validate.\n"},
        {ends::terminated, "in.wav", half, after_feeding::hold_open, 9, ""},
    };
    for (const auto &c : cases) {
        const char *const end_names[] = {"converted", "failed after the copy",
                                         "terminated while it copies"};
        SCOPED_TRACE(end_names[static_cast<int>(c.how)]);
        // When half the intro is fed, the pipe is held open afterwards: the run waits for the rest
        // and cannot reach its end before it is terminated.
        fifo_feeder pipe(c.fed, c.then);
        run_options options{.env = {"TMPDIR=" + tmp}};
        if (c.how == ends::terminated) {
            // Ended as Task Manager ends a program, once half the intro is
            // in its copy.
            options.meanwhile = [&](int pid) {
                // The threshold leaves out the 44 bytes of the header: 800,022 - 44 = 799,978
                // bytes, the samples that were fed. Waiting for the full 800,022 would never end
                // if the copy held samples alone.
                const auto copy_has_half = [&] {
                    for (const std::string &name : files_in(tmp)) {
                        if (std::filesystem::file_size(fs_path(tmp) / name) >=
                            half.size() - 44)
                            return true;
                    }
                    return false;
                };
                for (int tries = 0; !copy_has_half(); ++tries) {
                    // 3000 tries with 10 ms of sleep each give the copy at least 30 seconds. A
                    // failed ASSERT returns from the enclosing function, here the lambda, which
                    // works because it returns nothing.
                    ASSERT_LT(tries, 3000) << "the copy does not grow";
                    ::Sleep(10);
                }
                // TerminateProcess gives the run no chance to clean up after itself, so the copy
                // can disappear only if the system removes it. The 9 passed on becomes the exit
                // status that the last row expects.
                const HANDLE run = ::OpenProcess(PROCESS_TERMINATE, FALSE,
                                                 static_cast<DWORD>(pid));
                ::TerminateProcess(run, 9);
                ::CloseHandle(run);
            };
        }
        const run_result got =
            ws.run({"-o", "out.pcm", "-i", pipe.path(), c.main_input}, options);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.err, c.err);
        if (c.how == ends::converted) {
            EXPECT_TRUE(
                same_bytes(track(400000, sample_bytes(400000, 7) + ws.samples),
                           read_file(ws.dir / "out.pcm")));
        }
        // Looked at only after the run has ended, and for each of the three endings.
        EXPECT_EQ(files_in(tmp), std::vector<std::string>{});
    }
}
#endif

#ifndef _WIN32
// Closed standard streams are tested where the system can close them.
TEST(StandardStreams, ClosedAtStartFailAsClosedStreams)
{
    const workspace ws;
    const run_result no_stdout = ws.run({"in.wav"}, {.closed = {1}});
    EXPECT_EQ(no_stdout.status, 1);
    EXPECT_EQ(no_stdout.err,
              "zavrick: can't write stdout\n         Bad file descriptor\n");

    const run_result no_stdin = ws.run({"-"}, {.closed = {0}});
    EXPECT_EQ(no_stdin.status, 1);
    // The closed stream is noticed at the first read, after the program has said where it reads
    // from, and then counts as an input that did not validate.
    EXPECT_EQ(no_stdin.err, "Reading from stdin.\n"
                            "zavrick: can't read stdin\n"
                            "         Bad file descriptor\n"
                            "zavrick: Input WAV data did not validate.\n");

    // With standard error closed, the output file must not take its place
    // and receive the messages.
    write_file(ws.dir / "short.wav", "RIFF");
    // A new file takes the lowest free descriptor, which is 2 when standard error is closed. The
    // four bytes of short.wav are too few for a header, so the run has an error to report, and
    // out.pcm would receive it if it held that number.
    const run_result no_stderr =
        ws.run({"-o", "out.pcm", "short.wav"}, {.closed = {2}});
    EXPECT_EQ(no_stderr.status, 1);
    EXPECT_EQ(read_file(ws.dir / "out.pcm"), "");
    const run_result converted =
        ws.run({"-o", "out.pcm", "in.wav"}, {.closed = {2}});
    // Having nowhere to send messages is no failure in itself: a good input is still converted in
    // full.
    EXPECT_EQ(converted.status, 0);
    EXPECT_TRUE(
        same_bytes(track(0, ws.samples), read_file(ws.dir / "out.pcm")));
}

#endif

} // namespace
