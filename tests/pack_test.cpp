// zavrick-pack run as a pack maker runs it, with the real ffmpeg: every
// track it makes is the one that ffmpeg piped into zavrick makes; no list
// with a typo, no failed decoder and no signal loses an old track or
// leaves a file behind.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/music.hpp"
#include "tests/support/run_zavrick.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wav_builder.hpp"

namespace {

// Runs the built program as a child process in a temporary folder and judges it by its status, its
// output and the files it leaves. For packs that are made, `make_source` synthesizes the music,
// `pack` runs the program on a list, and `zavrick_track` builds the expected bytes by a second
// route, through `decoded` and zavrick itself. Those tests begin with `NEEDS_FFMPEG`, before they
// make any source. The checks of finished packs write their tracks with `tone_track` instead and
// need no ffmpeg.
const std::string pack_program = ZAVRICK_PACK_BINARY;

// The ffmpeg on the PATH, or "" when there is none.
std::string ffmpeg_path()
{
    // PATH may be unset, and a string_view must not be built from a null pointer.
    const char *path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        // The last entry has no colon after it, so both the find and the step are cut to what is
        // left. With `/a:/b` the first turn takes `/a` and drops 3 characters; the second finds no
        // colon, takes `/b` and drops 2, which ends the loop.
        const auto colon = std::min(rest.find(':'), rest.size());
        const std::string candidate =
            std::string(rest.substr(0, colon)) + "/ffmpeg";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        rest.remove_prefix(std::min(colon + 1, rest.size()));
    }
    return "";
}

// GTEST_SKIP returns from the function it stands in, so this works only in the body of a test, not
// in a helper. The semicolon comes from the place of use.
#define NEEDS_FFMPEG()                                                         \
    if (ffmpeg_path().empty())                                                 \
    GTEST_SKIP() << "ffmpeg is not installed"

// `-nostdin` keeps ffmpeg from reading the test's input and `-y` from asking before it overwrites.
// With `-v error` the error output holds just what explains a failure.
run_result ffmpeg(const temp_dir &dir, std::vector<std::string> args)
{
    args.insert(args.begin(), {"-nostdin", "-v", "error", "-y"});
    return run_zavrick(
        args, {.program = ffmpeg_path(), .native = true, .cwd = dir.path()});
}

// Makes `name` in `dir`: `seconds` of a tone at `rate` Hz, `channels`
// channels, in the format its extension says.
void make_source(const temp_dir &dir, const std::string &name, double seconds,
                 int frequency, int rate = 48000, int channels = 2)
{
    // The `file:` prefix makes ffmpeg take the name as it stands: `-rf.flac` would otherwise be
    // read as an option.
    const auto made =
        ffmpeg(dir, {"-f", "lavfi", "-i",
                     "sine=frequency=" + std::to_string(frequency) +
                         ":sample_rate=" + std::to_string(rate) +
                         ":duration=" + std::to_string(seconds),
                     "-ac", std::to_string(channels), "file:" + name});
    // A fatal assertion leaves only this helper, which has to return void for it, and the test
    // that called it goes on.
    ASSERT_EQ(made.status, 0) << made.err;
}

// What the README's recipe makes of `source`: ffmpeg into zavrick.
std::string decoded(const temp_dir &dir, const std::string &source)
{
    // Dropping the metadata and asking for bit-exact output keeps tags and version strings out of
    // the WAV. The rate, the channels and the sample format are those of the finished track.
    const auto wav = run_zavrick(
        {"-nostdin", "-v", "error", "-i", "file:" + source, "-map_metadata",
         "-1", "-fflags", "+bitexact", "-ar", "44100", "-ac", "2", "-c:a",
         "pcm_s16le", "-f", "wav", "-"},
        {.program = ffmpeg_path(), .native = true, .cwd = dir.path()});
    // Not a fatal assertion, because those can't be used in a function that returns a value.
    EXPECT_EQ(wav.status, 0) << wav.err;
    return wav.out;
}

// `loop` is a frame count as zavrick's `-l` reads it, not in the notation of a track list.
std::string zavrick_track(const temp_dir &dir, const std::string &source,
                          const std::string &loop,
                          const std::string &intro = "")
{
    std::vector<std::string> args{"-l", loop};
    if (!intro.empty()) {
        // The source already takes standard input, so the intro has to go through a file. Each
        // call with an intro overwrites it, and its name has no leading dot, so `hidden_files`
        // doesn't count it.
        write_file(dir / "expected-intro.wav", decoded(dir, intro));
        args.insert(args.end(), {"-i", dir / "expected-intro.wav"});
    }
    args.push_back("-");
    const auto made = run_zavrick(args, {.input = decoded(dir, source)});
    EXPECT_EQ(made.status, 0) << made.err;
    return made.out;
}

// The options come by value: program and folder are set here whatever the caller gave, and the
// rest, such as `env` or `meanwhile`, passes through.
run_result pack(const temp_dir &dir, std::vector<std::string> args,
                run_options options = {})
{
    options.program = pack_program;
    options.cwd = dir.path();
    return run_zavrick(args, options);
}

// Every name in `folder` that starts with ".", where the pack keeps its
// tracks as they are made, but for the record of what it made.
std::vector<std::string> hidden_files(const std::string &folder)
{
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".") && !name.ends_with(".zavrick-pack"))
            found.push_back(name);
    }
    return found;
}

// The processes whose command line mentions `marker`.
std::vector<int> processes_mentioning(const std::string &marker)
{
    std::vector<int> found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        // Only the entries of /proc that are all digits are processes.
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string line;
        // A process may end between the listing and this read, and is then passed over.
        try {
            line = read_file(entry.path().string() + "/cmdline");
        } catch (...) {
            continue;
        }
        // The arguments in cmdline are separated by zero bytes. A std::string holds those, so the
        // search reaches beyond the first argument. The test's own process is left out.
        if (line.find(marker) != std::string::npos &&
            std::stoi(pid) != ::getpid())
            found.push_back(std::stoi(pid));
    }
    return found;
}

// A stat that fails for whatever reason counts as no file.
bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// `loop` and `loop_frames` have to name the same instant at 44100 Hz: `1:00.5` is 60.5 s, or
// 2668050 frames, and `612000@48000` is 12.75 s, or 562275. They are kept apart because `-l` reads
// a leading zero as octal, while the list takes `0551250` as decimal.
struct source_case {
    std::string name;   // the source, as the list and the folder name it
    std::string listed; // the name as the list writes it
    std::string format; // the extension it is made in
    std::string loop;
    std::string loop_frames; // the same, as zavrick's -l takes it
    std::string intro{};
};

TEST(Pack, MakesEveryTrackAsFfmpegIntoZavrickDoes)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    const std::string long_name = std::string(200, 'n') + ".flac";
    const source_case cases[] = {
        {"title.flac", "title.flac", "flac", "0", "0"},
        {"stage 1.mp3", "\"stage 1.mp3\"", "mp3", "1:00.5", "2668050"},
        {"it's_a_trap.ogg", "it's_a_trap.ogg", "ogg", "12.5s", "551250",
         "intro's.flac"},
        {"say \"hi\".wav", "\"say \\\"hi\\\".wav\"", "wav", "612000@48000",
         "562275"},
        {"$HOME`id`.flac", "$HOME`id`.flac", "flac", "44100", "44100"},
        {"-rf.flac", "-rf.flac", "flac", "0551250", "551250", "-i.ogg"},
        {"ボス戦.opus", "ボス戦.opus", "opus", "0:00:01.20", "52920"},
        {long_name, long_name, "flac", "2s", "88200"},
        {"back\\slash.flac", "back\\slash.flac", "flac", "1", "1"},
    };
    std::string list = "\xEF\xBB\xBF# Ganon's tower, with \"quotes\"\r\n";
    unsigned number = 1;
    for (const source_case &c : cases) {
        // Long enough for the longest loop point.
        make_source(dir, c.name, 61, 200 + 10 * static_cast<int>(number),
                    c.format == "opus" ? 48000 : 22050 * (number % 2 + 1),
                    number % 3 == 0 ? 1 : 2);
        if (!c.intro.empty())
            make_source(dir, c.intro, 3, 900);
        list += std::to_string(number) + "\t" + c.listed + "  " + c.loop +
                (c.intro.empty() ? "" : " " + c.intro) + " # track\r\n";
        ++number;
    }
    list.pop_back(); // no final newline
    list.pop_back();
    write_file(dir / "tracks.txt", list);
    write_file(dir / "My Game (USA).sfc", "ROM");

    const auto made = pack(dir, {"tracks.txt", "My Game (USA).sfc"});
    ASSERT_EQ(made.status, 0) << made.err << made.out;
    EXPECT_EQ(made.err, "");
    EXPECT_NE(made.out.find("9 tracks: 9 made, 0 failed, 0 warnings"),
              std::string::npos)
        << made.out;
    EXPECT_EQ(read_file(dir / "My Game (USA).msu"), "");
    number = 1;
    for (const source_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = read_file(
            dir / ("My Game (USA)-" + std::to_string(number) + ".pcm"));
        const std::string want =
            zavrick_track(dir, c.name, c.loop_frames, c.intro);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
        ++number;
    }
    EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

TEST(Pack, PutsThePackBesideTheRomAndLeavesItsMsuFileAlone)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    std::filesystem::create_directories(dir / "music/sub");
    std::filesystem::create_directories(dir / "roms");
    make_source(dir, "music/sub/a.flac", 1, 440);
    // Sources are looked up from the list's folder, not from the one the run starts in. Track 0 is
    // valid, `00012` is track 12, and two tracks may share one source.
    write_file(dir / "music/tracks.txt", "0 sub/a.flac 0\n00012 sub/a.flac 0");
    write_file(dir / "roms/game.v1.sfc", "ROM");
    // The file has content, so that emptying it or writing it anew would show.
    write_file(dir / "roms/game.v1.msu", "the game's own MSU-1 data");

    const auto made =
        pack(dir, {"-q", "-j", "1", "music/tracks.txt", "roms/game.v1.sfc"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, ""); // -q
    EXPECT_EQ(read_file(dir / "roms/game.v1.msu"), "the game's own MSU-1 data");
    // Both tracks have the same source and loop point, so one expected track serves for both.
    const std::string want = zavrick_track(dir, "music/sub/a.flac", "0");
    EXPECT_TRUE(read_file(dir / "roms/game.v1-0.pcm") == want);
    EXPECT_TRUE(read_file(dir / "roms/game.v1-12.pcm") == want);
}

// `message` begins with the column, counted from 1. An empty one marks a line that is right.
struct list_typo {
    std::string line;
    std::string message; // after "tracks.txt:LINE:"
};

TEST(Pack, RefusesEveryTypoInTheListBeforeAnythingIsMade)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    make_source(dir, "a.flac", 1, 440);
    write_file(dir / "game.sfc", "ROM");
    const list_typo typos[] = {
        {"1 a.flac 12.5", "10: loop point 12.5 is not taken: a time needs its "
                          "unit: 12.5s"},
        {"2 a.flac 551,250",
         "10: loop point 551,250 is not taken: write the frames as digits "
         "alone, with no separator"},
        {"3 a.flac -44100", "10: loop point -44100 is not taken: a loop point "
                            "has no sign: it counts frames from the start"},
        {"abc a.flac 0", "1: track number abc is not a decimal number"},
        {"65536 a.flac 0", "1: track number 65536 is above 65535"},
        {"4 \"a.flac 0", "3: this quote is never closed"},
        {"5 missing.flac 0",
         "3: can't read missing.flac: No such file or directory"},
        {"6 a.flac 0 missing-intro.flac",
         "12: can't read missing-intro.flac: No such file or directory"},
        {"7 a.flac", "9: the line ends before LOOP (NUMBER SOURCE LOOP "
                     "[INTRO])"},
        {"08 a.flac 0", ""},
        {"8 a.flac 0", "1: track 8 is listed again; line 10 has it first"},
        {"9 . 0", "3: can't read .: Is a directory"},
    };
    // The expected output gathers the messages in line order, since one run has to report all the
    // typos and not stop at the first.
    std::string list, expected;
    unsigned line = 1;
    for (const list_typo &typo : typos) {
        list += typo.line + "\n";
        if (!typo.message.empty())
            expected += "tracks.txt:" + std::to_string(line) + ":" +
                        typo.message + "\n";
        ++line;
    }
    write_file(dir / "tracks.txt", list);

    const auto refused = pack(dir, {"tracks.txt", "game.sfc"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, expected);
    EXPECT_EQ(refused.out, "");
    EXPECT_FALSE(exists(dir / "game.msu"));
    // Track 8 is the one with a valid line, and even that must not be made while others are wrong.
    EXPECT_FALSE(exists(dir / "game-8.pcm"));
}

// `env` holds NAME=value settings for the run, and `message` is the whole of its error output,
// compared exactly.
struct setup_case {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string message;
};

TEST(Pack, SaysWhatIsMissingBeforeAnythingIsMade)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    make_source(dir, "a.flac", 1, 440);
    write_file(dir / "tracks.txt", "1 a.flac 0\n");
    write_file(dir / "empty.txt", "# nothing yet\n\n");
    write_file(dir / "game.sfc", "ROM");
    std::filesystem::create_directory(dir / "folder.sfc");
    ASSERT_EQ(::mkfifo((dir / "fifo.sfc").c_str(), 0600), 0);
    const std::string usage =
        "Usage: zavrick-pack [-q] [-j JOBS] [--ffmpeg PROGRAM] [--loudness "
        "LUFS]\n"
        "                    [--true-peak DBTP] [--force] TRACKLIST ROM\n"
        "       zavrick-pack --check [-j JOBS] [--json] [--report PAGE] ROM "
        "[TRACKLIST]\n";
    const setup_case cases[] = {
        {"no ffmpeg on the PATH",
         {"tracks.txt", "game.sfc"},
         {"PATH=/nowhere"},
         "zavrick-pack: ffmpeg is not on the PATH\n"
         "              install it (Debian and Ubuntu: apt-get install "
         "ffmpeg), "
         "or name it with --ffmpeg\n"},
        {"a decoder that is not there",
         {"--ffmpeg", "/no/ffmpeg", "tracks.txt", "game.sfc"},
         {},
         "zavrick-pack: can't run the decoder /no/ffmpeg: No such file or "
         "directory\n"},
        {"ZAVRICK_FFMPEG",
         {"tracks.txt", "game.sfc"},
         {"ZAVRICK_FFMPEG=/no/ffmpeg2"},
         "zavrick-pack: can't run the decoder /no/ffmpeg2: No such file or "
         "directory\n"},
        {"a decoder that is a folder",
         {"--ffmpeg", "/tmp", "tracks.txt", "game.sfc"},
         {},
         "zavrick-pack: can't run the decoder /tmp: Is a directory\n"},
        {"a decoder that the PATH lacks",
         {"--ffmpeg", "ffmpeg-nowhere", "tracks.txt", "game.sfc"},
         {},
         "zavrick-pack: can't run the decoder ffmpeg-nowhere: it is not on "
         "the PATH\n"},
        {"a decoder named in quotes",
         {"--ffmpeg", "\"/usr/bin/ffmpeg\"", "tracks.txt", "game.sfc"},
         {},
         "zavrick-pack: can't run the decoder \"/usr/bin/ffmpeg\": give its "
         "name without the quotes\n"},
        {"no ROM",
         {"tracks.txt", "gmae.sfc"},
         {},
         "zavrick-pack: can't find the ROM gmae.sfc\n"
         "              No such file or directory\n"},
        {"a ROM that is a folder",
         {"tracks.txt", "folder.sfc"},
         {},
         "zavrick-pack: the ROM folder.sfc is a folder: zavrick-pack makes "
         "packs for ROM files\n"},
        {"a ROM that is a device",
         {"tracks.txt", "/dev/null"},
         {},
         "zavrick-pack: the ROM /dev/null is no file but a pipe or a device: "
         "name the ROM file\n"},
        {"a ROM that is a named pipe",
         {"tracks.txt", "fifo.sfc"},
         {},
         "zavrick-pack: the ROM fifo.sfc is no file but a pipe or a device: "
         "name the ROM file\n"},
        {"no list",
         {"trakcs.txt", "game.sfc"},
         {},
         "zavrick-pack: can't read trakcs.txt\n"
         "              No such file or directory\n"},
        {"an empty list",
         {"empty.txt", "game.sfc"},
         {},
         "zavrick-pack: empty.txt lists no track\n"},
        {"one operand",
         {"tracks.txt"},
         {},
         "zavrick-pack: give a track list and a ROM (with --check: a ROM, "
         "then perhaps a track list)\n" +
             usage},
        {"bad jobs",
         {"-j", "0", "tracks.txt", "game.sfc"},
         {},
         "zavrick-pack: -j takes a number of jobs from 1 to 1024, not 0\n" +
             usage},
        {"--json without --check",
         {"--json", "tracks.txt", "game.sfc"},
         {},
         "zavrick-pack: --json goes with --check only\n" + usage},
    };
    for (const setup_case &c : cases) {
        SCOPED_TRACE(c.name);
        // An emulator is itself found on the PATH.
        if (runs_under_qemu() && !c.env.empty() &&
            c.env[0].starts_with("PATH="))
            continue;
        const auto refused = pack(dir, c.args, {.env = c.env});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, c.message);
        EXPECT_FALSE(exists(dir / "game.msu"));
        EXPECT_FALSE(exists(dir / "game-1.pcm"));
    }
    // The help's shape: the usage line first, then each option once.
    const auto help = pack(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(
        "Usage: zavrick-pack [-q] [-j JOBS] [--ffmpeg PROGRAM] [--loudness "
        "LUFS]\n                    [--true-peak DBTP] [--force] TRACKLIST "
        "ROM\n"))
        << help.out;
    for (const char *option :
         {"  -j JOBS ", "  -q ", "  --ffmpeg PROGRAM ", "  --loudness LUFS ",
          "  --true-peak DBTP ", "  --force ", "  -h, --help ", "  --version ",
          "  --json ", "  --report PAGE ", "Usage: zavrick-pack --check"}) {
        SCOPED_TRACE(option);
        const auto at = help.out.find(option);
        EXPECT_NE(at, std::string::npos);
        EXPECT_EQ(help.out.find(option, at + 1), std::string::npos);
    }
}

// Standard output that can't be written is a failure, and says why.
TEST(Pack, SaysWhenItsStandardOutputCantBeWritten)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    make_source(dir, "a.flac", 0.5, 440);
    write_file(dir / "tracks.txt", "1 a.flac 0\n");
    write_file(dir / "game.sfc", "ROM");
    const struct {
        const char *name;
        std::vector<std::string> args;
    } cases[] = {
        {"the table", {"tracks.txt", "game.sfc"}},
        {"the check's table", {"--check", "game.sfc"}},
        {"the check's JSON", {"--check", "--json", "game.sfc"}},
        {"the help", {"--help"}},
        {"the version", {"--version"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = pack(dir, c.args, {.stdout_file = "/dev/full"});
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.err, "zavrick-pack: can't write stdout\n"
                           "              No space left on device\n");
    }
}

// A source or an intro that is a file the pack writes would be replaced by
// a track made of itself: every way of naming one is a list error, and
// nothing is made.
TEST(Pack, RefusesASourceThatIsOneOfItsOwnFiles)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    make_source(dir, "a.flac", 1, 440);
    // A 48 kHz WAVE file that stands where track 1 goes, and a link to it.
    make_source(dir, "g-1.wav", 1, 330, 48000);
    ::rename((dir / "g-1.wav").c_str(), (dir / "g-1.pcm").c_str());
    ASSERT_EQ(::link((dir / "g-1.pcm").c_str(), (dir / "link.wav").c_str()), 0);
    write_file(dir / "g.msu", "");
    write_file(dir / "g.sfc", "ROM");
    const struct {
        const char *name;
        std::string list;
        std::string message;
    } cases[] = {
        {"a source named as its track", "1 g-1.pcm 0\n",
         "tracks.txt:1:3: can't make a track of g-1.pcm: it is g-1.pcm, "
         "which this pack writes\n"},
        {"another track's", "2 g-1.pcm 0\n1 a.flac 0\n",
         "tracks.txt:1:3: can't make a track of g-1.pcm: it is g-1.pcm, "
         "which this pack writes\n"},
        {"a link to a track", "1 link.wav 0\n",
         "tracks.txt:1:3: can't make a track of link.wav: it is g-1.pcm, "
         "which this pack writes\n"},
        {"BASE.msu as an intro", "3 a.flac 0 g.msu\n",
         "tracks.txt:1:12: can't make a track of g.msu: it is g.msu, which "
         "this pack writes\n"},
    };
    const std::string before = read_file(dir / "g-1.pcm");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "tracks.txt", c.list);
        const auto refused = pack(dir, {"tracks.txt", "g.sfc"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, c.message);
        EXPECT_EQ(read_file(dir / "g-1.pcm"), before);
        EXPECT_FALSE(exists(dir / "g-2.pcm"));
        EXPECT_FALSE(exists(dir / "g-3.pcm"));
    }
}

// A decoder that writes what ffmpeg writes, up to `bytes`, then dies by
// SIGKILL, as a decoder killed mid-track does.
void write_dying_decoder(const temp_dir &dir)
{
    // `head` passes on the first 100000 bytes and closes the pipe. `$$` is the shell, the process
    // that was started as the decoder, so the signal ends that one and not just a part of the
    // pipeline.
    write_file(dir / "dying-ffmpeg",
               "#!/bin/sh\n\"" + ffmpeg_path() +
                   "\" \"$@\" | head -c 100000\nkill -KILL $$\n");
    ::chmod((dir / "dying-ffmpeg").c_str(), 0755);
}

// `line` is the second line of the list, so its track number has to be 2.
struct failure_case {
    const char *name;
    std::string line;
    std::string reason;    // in the table, under the track
    std::string decoder{}; // --ffmpeg, when another
};

TEST(Pack, AFailedTrackKeepsTheOldOneAndNamesWhy)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    make_source(dir, "good.flac", 2, 440);
    make_source(dir, "whole.flac", 10, 440);
    const std::string whole = read_file(dir / "whole.flac");
    // Cut by bytes, so the file starts as a valid FLAC and breaks off in the middle of its audio.
    write_file(dir / "half.flac", whole.substr(0, whole.size() / 2));
    write_file(dir / "corrupt.flac", "fLaC, but nothing after it");
    write_file(dir / "game.sfc", "ROM");
    write_dying_decoder(dir);
    // A source of 2 s has frames 0 to 88199, so a loop point of `2s`, frame 88200, is the first
    // one past its end.
    const failure_case cases[] = {
        {"corrupt", "2 corrupt.flac 0",
         "ffmpeg ended with status 1 on its source"},
        {"cut in half", "2 half.flac 0",
         "ffmpeg ended with status 1 on its source"},
        {"a corrupt intro", "2 good.flac 0 corrupt.flac",
         "ffmpeg ended with status 1 on its intro"},
        {"killed", "2 whole.flac 0",
         "ffmpeg was killed by signal 9 on its source", dir / "dying-ffmpeg"},
        {"loop past the end", "2 good.flac 2s",
         "its loop point 88200 is past its end (88200 frames, 0:02.000)"},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, because the case before may have replaced track 1.
        write_file(dir / "game-1.pcm", "old track 1");
        write_file(dir / "game-2.pcm", "old track 2");
        write_file(dir / "tracks.txt", "1 good.flac 0\n" + c.line + "\n");
        std::vector<std::string> args{"tracks.txt", "game.sfc"};
        // In front of the operands, as options after the first operand are no longer read.
        if (!c.decoder.empty())
            args.insert(args.begin(), {"--ffmpeg", c.decoder});
        const auto failed = pack(dir, args);
        EXPECT_EQ(failed.status, 1);
        EXPECT_NE(failed.out.find("FAILED  "), std::string::npos) << failed.out;
        // The newlines at both ends make the reason a whole line of the table, so a longer message
        // that merely contains it doesn't match.
        EXPECT_NE(failed.out.find("\n       " + c.reason + "\n"),
                  std::string::npos)
            << failed.out;
        EXPECT_NE(failed.err.find("zavrick-pack: track 2 ("), std::string::npos)
            << failed.err;
        EXPECT_EQ(read_file(dir / "game-2.pcm"), "old track 2");
        // The other decoder is used for track 1 as well and fails there too, so the good track is
        // expected only with the real ffmpeg.
        if (c.decoder.empty()) {
            EXPECT_TRUE(read_file(dir / "game-1.pcm") ==
                        zavrick_track(dir, "good.flac", "0"));
        }
        EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
    }
}

TEST(Pack, WarnsOfASourceThatDecodesShorterThanItDeclares)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    make_source(dir, "whole.mp3", 10, 440);
    const std::string whole = read_file(dir / "whole.mp3");
    write_file(dir / "half.mp3", whole.substr(0, whole.size() / 2));
    write_file(dir / "tracks.txt", "1 half.mp3 0\n2 whole.mp3 0\n");
    write_file(dir / "game.sfc", "ROM");
    const auto made = pack(dir, {"tracks.txt", "game.sfc"});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("made    half.mp3\n       warning: its source "
                            "decoded to 4."),
              std::string::npos)
        << made.out;
    // The whole one has no warning; the cut one may click as well.
    EXPECT_NE(made.out.find("made    whole.mp3\n2 tracks: 2 made, 0 failed, "),
              std::string::npos)
        << made.out;

    // Behind a tag of thousands of lines, over 64 KiB as ffmpeg shows it,
    // one of which says a false length.
    std::string lyrics = "Duration: 00:00:01.00";
    for (int i = 0; i < 2000; ++i)
        lyrics +=
            "\nla la la, the lyrics go on and on, line " + std::to_string(i);
    const auto tagged =
        ffmpeg(dir, {"-i", "file:whole.mp3", "-c", "copy", "-metadata",
                     "lyrics=" + lyrics, "file:tagged.mp3"});
    ASSERT_EQ(tagged.status, 0) << tagged.err;
    const std::string with_tag = read_file(dir / "tagged.mp3");
    write_file(dir / "half.mp3", with_tag.substr(0, with_tag.size() * 3 / 4));
    write_file(dir / "tracks.txt", "1 half.mp3 0\n");
    const auto long_tag = pack(dir, {"tracks.txt", "game.sfc"});
    EXPECT_EQ(long_tag.status, 0) << long_tag.err;
    EXPECT_NE(long_tag.out.find("warning: its source decoded to "),
              std::string::npos)
        << long_tag.out;
    EXPECT_NE(long_tag.out.find(" of the 10.0"), std::string::npos)
        << long_tag.out;
}

// A ROM whose name leaves just room for "-N.pcm": its tracks are made,
// though their hidden names would be longer than a folder takes.
TEST(Pack, MakesTracksWhoseNamesFillTheirFolders)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    make_source(dir, "a.flac", 0.5, 440);
    write_file(dir / "tracks.txt", "1 a.flac 0\n9 a.flac 0\n");
    for (const std::size_t length : {245u, 249u}) {
        SCOPED_TRACE(length);
        // With a last character of two bytes that a cut would split.
        const std::string base = std::string(length - 2, 'g') + "\u00e9";
        write_file(dir / (base + ".sfc"), "ROM");
        const auto made = pack(dir, {"-q", "tracks.txt", base + ".sfc"});
        EXPECT_EQ(made.status, 0) << made.err;
        EXPECT_TRUE(exists(dir / (base + "-1.pcm")));
        EXPECT_TRUE(exists(dir / (base + "-9.pcm")));
        EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
    }
}

// A decoder that leaves a program of its own running in the background,
// holding its output open, as a wrapper script may: the track is made once
// the decoder has ended and its output is drained, and the program left
// behind is ended with it.
TEST(Pack, EndsWhatADecoderLeftRunning)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    make_source(dir, "a.flac", 1, 440);
    write_file(dir / "wrapper", "#!/bin/sh\nsleep 300 &\nexec \"" +
                                    ffmpeg_path() + "\" \"$@\"\n");
    ::chmod((dir / "wrapper").c_str(), 0755);
    write_file(dir / "tracks.txt", "1 a.flac 0 a.flac\n");
    write_file(dir / "game.sfc", "ROM");
    bool waited_too_long = false;
    const auto made =
        pack(dir, {"-q", "--ffmpeg", dir / "wrapper", "tracks.txt", "game.sfc"},
             {.meanwhile = [&](int pid) {
                 siginfo_t info{};
                 for (int tries = 0; tries < 300; ++tries) {
                     info.si_pid = 0;
                     if (::waitid(P_PID, static_cast<id_t>(pid), &info,
                                  WEXITED | WNOWAIT | WNOHANG) == 0 &&
                         info.si_pid == pid)
                         return;
                     std::this_thread::sleep_for(std::chrono::milliseconds(50));
                 }
                 waited_too_long = true;
                 ::kill(pid, SIGKILL);
             }});
    EXPECT_FALSE(waited_too_long) << "the pack waited for what was left";
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(exists(dir / "game-1.pcm"));
    // Its command line, as /proc keeps it: each word ended by a NUL.
    const std::string left_behind("sleep\0"
                                  "300",
                                  9);
    for (int tries = 0;
         tries < 50 && !processes_mentioning(left_behind).empty(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(processes_mentioning(left_behind), std::vector<int>{});
}

// A crash or a power cut right after a pack must not leave a short track
// where the old one was: each track is on the disk before it is renamed
// into its place, and the folder's new names once all are.
TEST(Pack, PutsEachTrackOnTheDiskBeforeItsRename)
{
    NEEDS_FFMPEG();
    if (::access("/usr/bin/strace", X_OK) != 0 || runs_under_qemu())
        GTEST_SKIP() << "no strace(1) to watch the calls";
    temp_dir dir;
    for (int n = 1; n <= 3; ++n)
        make_source(dir, "s" + std::to_string(n) + ".flac", 0.5, 300 + n);
    write_file(dir / "tracks.txt", "1 s1.flac 0\n2 s2.flac 0 s3.flac\n"
                                   "3 s3.flac 0\n");
    write_file(dir / "game.sfc", "ROM");
    const auto traced = run_zavrick(
        {"-f", "-y", "-qq", "-e",
         "trace=fsync,fdatasync,rename,renameat,"
         "renameat2",
         "-o", dir / "calls", pack_program, "-q", "tracks.txt", "game.sfc"},
        {.program = "/usr/bin/strace",
         .native = true,
         .cwd = dir.path(),
         // LeakSanitizer can't look for leaks in a traced process.
         .env = {"ASAN_OPTIONS=detect_leaks=0"}});
    ASSERT_EQ(traced.status, 0) << traced.err;
    // Each line as "[pid N] call(args) = result"; a part file's name, in
    // the calls of each, is its track's.
    std::vector<std::string> flushed, renamed;
    bool folder_flushed_after = false;
    const std::string traced_calls = read_file(dir / "calls");
    std::string_view calls = traced_calls;
    const std::string folder =
        "<" + std::filesystem::canonical(dir.path()).string() + ">)";
    for (std::string line; !calls.empty();) {
        line = std::string(calls.substr(0, calls.find('\n')));
        calls.remove_prefix(std::min(calls.size(), line.size() + 1));
        const auto part = line.find(".game-");
        if (line.find("sync(") != std::string::npos &&
            line.find(folder) != std::string::npos)
            folder_flushed_after = renamed.size() == 3;
        if (part == std::string::npos)
            continue;
        const std::string name =
            line.substr(part, line.find_first_of(">\"", part) - part);
        if (line.find("sync(") != std::string::npos)
            flushed.push_back(name);
        if (line.find("rename") != std::string::npos) {
            EXPECT_NE(std::find(flushed.begin(), flushed.end(), name),
                      flushed.end())
                << name << " was renamed before it was on the disk";
            renamed.push_back(name);
        }
    }
    EXPECT_EQ(renamed.size(), 3u) << traced_calls;
    EXPECT_TRUE(folder_flushed_after) << "the folder, once all are renamed";
}

TEST(Pack, ASignalEndsEveryDecoderAndLeavesNoFileBehind)
{
    NEEDS_FFMPEG();
    // A decoder that takes as long as the music, so that the signal comes
    // while every job is running; and one that, reached by the signal too,
    // cuts its output short and ends with status 0.
    const std::string slow =
        "#!/bin/sh\nexec \"" + ffmpeg_path() + "\" -re \"$@\"\n";
    const std::string quits = "#!/bin/sh\n\"" + ffmpeg_path() +
                              "\" -re \"$@\" &\n"
                              "trap 'kill $!; exit 0' INT TERM HUP\n"
                              "wait $!\n";
    const struct {
        const char *name;
        int signal;
        const std::string &decoder;
        bool to_the_group; // as a terminal sends it, to the pack's group
    } cases[] = {
        {"SIGINT", SIGINT, slow, false},
        {"SIGTERM", SIGTERM, slow, false},
        {"SIGHUP", SIGHUP, slow, false},
        {"Ctrl-C, with decoders that quit with 0", SIGINT, quits, true},
        {"SIGHUP to the group, likewise", SIGHUP, quits, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        write_file(dir / "slow-ffmpeg", c.decoder);
        ::chmod((dir / "slow-ffmpeg").c_str(), 0755);
        std::string list;
        for (int n = 1; n <= 6; ++n) {
            make_source(dir, "s" + std::to_string(n) + ".flac", 30, 300 + n);
            list += std::to_string(n) + " s" + std::to_string(n) + ".flac 0" +
                    (n % 2 ? " s1.flac" : "") + "\n";
            write_file(dir / ("game-" + std::to_string(n) + ".pcm"), "old");
        }
        write_file(dir / "tracks.txt", list);
        write_file(dir / "game.sfc", "ROM");
        const auto stopped = pack(
            dir,
            {"-j", "4", "--ffmpeg", dir / "slow-ffmpeg", "tracks.txt",
             "game.sfc"},
            {.own_process_group = c.to_the_group, .meanwhile = [&](int pid) {
                 // Until the tracks are being written.
                 for (int tries = 0;
                      tries < 100 && hidden_files(dir.path()).size() < 2;
                      ++tries)
                     std::this_thread::sleep_for(std::chrono::milliseconds(50));
                 EXPECT_GE(hidden_files(dir.path()).size(), 2u);
                 ::kill(c.to_the_group ? -pid : pid, c.signal);
             }});
        EXPECT_EQ(stopped.status, 128 + c.signal) << stopped.err;
        EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
        for (int n = 1; n <= 6; ++n)
            EXPECT_EQ(read_file(dir / ("game-" + std::to_string(n) + ".pcm")),
                      "old");
        // The decoders end with the run, not long after.
        for (int tries = 0;
             tries < 50 && !processes_mentioning(dir.path()).empty(); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(processes_mentioning(dir.path()), std::vector<int>{});
    }
}

} // namespace

namespace {

TEST(Pack, ShowsItsProgressOnATerminalOnly)
{
    NEEDS_FFMPEG();
    if (::access("/usr/bin/script", X_OK) != 0 || runs_under_qemu())
        GTEST_SKIP() << "no script(1) to give the run a terminal";
    temp_dir dir;
    std::string list;
    for (int n = 1; n <= 3; ++n) {
        make_source(dir, "s" + std::to_string(n) + ".flac", 0.5, 300 + n);
        list += std::to_string(n) + " s" + std::to_string(n) + ".flac 0\n";
    }
    write_file(dir / "tracks.txt", list);
    write_file(dir / "game.sfc", "ROM");
    // A decoder slow enough for the line to be drawn more than once.
    write_file(dir / "slow-ffmpeg",
               "#!/bin/sh\nexec \"" + ffmpeg_path() + "\" -re \"$@\"\n");
    ::chmod((dir / "slow-ffmpeg").c_str(), 0755);
    auto pack_line = [](const std::string &options) {
        return "'" + pack_program + "' " + options +
               "--force -j 2 --ffmpeg ./slow-ffmpeg tracks.txt game.sfc "
               ">table.txt";
    };
    struct terminal_case {
        const char *name;
        std::string command; // run by script(1), in its terminal
        bool progress;
        bool table;
    };
    const terminal_case cases[] = {
        {"standard error on the terminal", pack_line(""), true, true},
        {"-q", pack_line("-q "), false, false},
        {"standard error into a file",
         pack_line("") + " 2>errors.txt; cat errors.txt", false, true},
    };
    for (const terminal_case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = run_zavrick(
            {"-qec", c.command, "/dev/null"},
            {.program = "/usr/bin/script", .native = true, .cwd = dir.path()});
        EXPECT_EQ(shown.status, 0) << shown.out;
        EXPECT_EQ(shown.out.find("\r\033[K3 of 3 tracks done, 0 running, 0 "
                                 "failed, 0:0") != std::string::npos ||
                      shown.out.find("\r\033[K2 of 3 tracks done") !=
                          std::string::npos,
                  c.progress)
            << shown.out;
        // The table goes to standard output, wherever that is.
        EXPECT_EQ(read_file(dir / "table.txt").find("3 tracks: 3 made") !=
                      std::string::npos,
                  c.table);
    }
}

// A signal that stops the run while the progress line stands (Ctrl-C, or
// here SIGTERM, for a shell's background job ignores SIGINT) ends the
// line, and says what the run kept.
TEST(Pack, EndsItsProgressLineWhenItIsStopped)
{
    NEEDS_FFMPEG();
    if (::access("/usr/bin/script", X_OK) != 0 || runs_under_qemu())
        GTEST_SKIP() << "no script(1) to give the run a terminal";
    temp_dir dir;
    make_source(dir, "s1.flac", 5, 301);
    write_file(dir / "tracks.txt", "1 s1.flac 0\n");
    write_file(dir / "game.sfc", "ROM");
    write_file(dir / "slow-ffmpeg",
               "#!/bin/sh\nexec \"" + ffmpeg_path() + "\" -re \"$@\"\n");
    ::chmod((dir / "slow-ffmpeg").c_str(), 0755);
    const std::string command =
        "'" + pack_program +
        "' --ffmpeg ./slow-ffmpeg tracks.txt game.sfc & sleep 1; "
        "kill -TERM $!; wait $!; echo ended $?";
    const auto shown = run_zavrick(
        {"-qec", command, "/dev/null"},
        {.program = "/usr/bin/script", .native = true, .cwd = dir.path()});
    EXPECT_NE(shown.out.find("0 of 1 tracks done"), std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("\r\033[Kzavrick-pack: stopped: the tracks made "
                             "so far are in place, and the others as they "
                             "were\r\n"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("ended 143"), std::string::npos) << shown.out;
    EXPECT_FALSE(exists(dir / "game-1.pcm"));
}

// A track of `frames` frames of a 1 kHz sine at -20 dBFS on both
// channels, or `level` times that, that loops to `loop`; and noise
// instead, louder, with `noisy`.
std::string tone_track(std::size_t frames, std::uint32_t loop,
                       bool noisy = false, double level = 1)
{
    std::string samples;
    unsigned seed = 1;
    for (std::size_t i = 0; i < frames; ++i) {
        seed = seed * 1103515245 + 12345;
        const auto value = static_cast<std::int16_t>(
            noisy ? static_cast<int>(seed >> 16 & 0x7FFF) - 16384
                  : std::lround(level * 3277 *
                                std::sin(2 * 3.141592653589793 * 1000 *
                                         static_cast<double>(i) / 44100)));
        const auto u = static_cast<std::uint16_t>(value);
        const char frame[] = {
            static_cast<char>(u & 0xFF), static_cast<char>(u >> 8),
            static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        samples.append(frame, 4);
    }
    return track(loop, samples);
}

// Every fault of a pack, each naming its file: the error count gives the
// status, and warnings alone leave it 0.
TEST(PackCheck, NamesEveryFaultAndFailsOnlyOnErrors)
{
    temp_dir dir;
    write_file(dir / "game.sfc", "ROM");
    write_file(dir / "tracks.txt", "1 a.flac 0\n2 b.flac 0\n9 c.flac 0\n");
    write_file(dir / "game-1.pcm", tone_track(88200, 0));
    // A quarter period off: a click at the seam.
    write_file(dir / "game-2.pcm", tone_track(88200, 11));
    write_file(dir / "game-3.pcm", tone_track(88200, 0, true));
    const auto clean = pack(dir, {"--check", "game.sfc"});
    EXPECT_EQ(clean.status, 1) << "no game.msu";
    EXPECT_NE(clean.out.find("error: game.msu is missing"), std::string::npos)
        << clean.out;

    write_file(dir / "game.msu", "");
    const auto warned = pack(dir, {"--check", "game.sfc"});
    EXPECT_EQ(warned.status, 0) << warned.out;
    EXPECT_NE(warned.out.find("warning: it clicks at its loop point"),
              std::string::npos)
        << warned.out;
    EXPECT_NE(warned.out.find("LU louder than the pack's median"),
              std::string::npos)
        << warned.out;
    EXPECT_NE(warned.out.find("3 tracks, median loudness"), std::string::npos);

    write_file(dir / "game-01.pcm", tone_track(100, 0));
    write_file(dir / "game_4.pcm", tone_track(100, 0));
    write_file(dir / "Game-5.pcm", tone_track(100, 0));
    write_file(dir / "game-6.PCM", tone_track(100, 0));
    write_file(dir / "other-7.pcm", tone_track(100, 0));
    write_file(dir / "game-8.pcm", tone_track(100, 500));
    const auto faulty = pack(dir, {"--check", "game.sfc", "tracks.txt"});
    EXPECT_EQ(faulty.status, 1);
    for (const char *said :
         {"warning: game-01.pcm is a second file for track 1, beside "
          "game-1.pcm: ares may play it instead",
          "error: game_4.pcm will never play: likely misnamed, as game-4.pcm?",
          "error: Game-5.pcm will never play: likely misnamed, as game-5.pcm?",
          "error: game-6.PCM will never play: likely misnamed, as game-6.pcm?",
          "error: other-7.pcm will never play: likely misnamed, as "
          "game-7.pcm?",
          "error: game-9.pcm is missing: the list names track 9 on line 3",
          // With the list, each track's source beside its file.
          "game-2.pcm  b.flac\n",
          "       error: its loop point 500 is past its end (100 frames, "
          "0:00.002)"}) {
        EXPECT_NE(faulty.out.find(said), std::string::npos) << said << "\n"
                                                            << faulty.out;
    }

    // The same facts for scripts.
    const auto json =
        pack(dir, {"--check", "--json", "game.sfc", "tracks.txt"});
    EXPECT_EQ(json.status, 1);
    EXPECT_TRUE(json.out.starts_with("{\"pack\":{\"base\":\"game\""))
        << json.out;
    for (const char *field :
         {"\"kind\":\"second_file\",\"file\":\"game-01.pcm\"",
          "\"kind\":\"misnamed\",\"file\":\"game_4.pcm\",\"should_be\":"
          "\"game-4.pcm\"",
          "\"kind\":\"missing\",\"file\":\"game-9.pcm\",\"number\":9,"
          "\"line\":3",
          "{\"number\":2,\"file\":\"game-2.pcm\",\"source\":\"b.flac\","
          "\"frames\":88200,"
          "\"seconds\":2.000,\"loop_point\":11,\"peak_dbfs\":-20.00,"
          "\"clipped_runs\":0,\"loudness_lufs\":",
          // Ten periods of the sine on, its end runs on into the loop point.
          "\"clicks\":true,\"seamless_loop_point\":441,\"once\":false,"
          "\"errors\":[],\"warnings\":[{\"kind\":\"click\"",
          "a seamless loop point is 441, 430 frames later\"",
          "\"kind\":\"loop_past_end\""}) {
        EXPECT_NE(json.out.find(field), std::string::npos) << field << "\n"
                                                           << json.out;
    }
}

std::string hex_of(std::string_view bytes)
{
    std::string hex;
    for (const char c : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x",
                      static_cast<unsigned>(static_cast<unsigned char>(c)));
        hex += digits;
    }
    return hex;
}

// What python3 prints of `json` through `expression`, a Python expression
// over `j`, the object parsed; what Python says where it is no JSON.
std::string from_json(const std::string &json, const std::string &expression)
{
    const auto got = run_zavrick(
        {"-c", "import json, sys\nj = json.load(sys.stdin)\nprint(" +
                   expression + ")"},
        {.program = "/usr/bin/python3", .native = true, .input = json});
    return got.status == 0 ? got.out : "not JSON: " + got.err;
}

// Every name reaches each output safely: the table and the page show it as
// a terminal may, the page escapes what HTML would take for its own, and
// the JSON holds the name itself, what is no UTF-8 as U+FFFD.
TEST(PackCheck, ShowsEveryNameSafelyInEachOutput)
{
    const struct {
        const char *base, *in_table, *in_json, *in_page;
    } cases[] = {
        {"x<b>&\"y", "x<b>&\"y", "x<b>&\"y", "x&lt;b&gt;&amp;&quot;y"},
        {"C:\\g", "C:\\g", "C:\\g", "C:\\g"},
        {"e\033[31m", "e\\033[31m", "e\033[31m", "e\\033[31m"},
        {"bad\377", "bad\\377", "bad\xEF\xBF\xBD", "bad\\377"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in_table);
        temp_dir dir;
        const std::string base = c.base;
        write_file(dir / (base + ".sfc"), "ROM");
        write_file(dir / (base + ".msu"), "");
        write_file(dir / (base + "-1.pcm"), tone_track(4410, 0));
        const std::string rom = base + ".sfc";

        const auto table = pack(dir, {"--check", rom});
        EXPECT_EQ(table.status, 0) << table.out;
        EXPECT_NE(table.out.find(std::string(c.in_table) + "-1.pcm\n"),
                  std::string::npos)
            << table.out;
        EXPECT_EQ(table.out.find('\033'), std::string::npos);

        const auto json = pack(dir, {"--check", "--json", rom});
        EXPECT_EQ(json.status, 0);
        EXPECT_EQ(from_json(json.out, "j['pack']['base'].encode().hex(), "
                                      "j['tracks'][0]['file'].encode().hex()"),
                  hex_of(c.in_json) + " " +
                      hex_of(std::string(c.in_json) + "-1.pcm") + "\n");

        EXPECT_EQ(pack(dir, {"--check", "--report", "page.html", rom}).status,
                  0);
        const std::string page = read_file(dir / "page.html");
        EXPECT_NE(page.find(std::string("<h1>") + c.in_page + "</h1>"),
                  std::string::npos)
            << page;
        EXPECT_NE(page.find(std::string("<td>") + c.in_page + "-1.pcm"),
                  std::string::npos);
        EXPECT_EQ(page.find("<b>"), std::string::npos);
        EXPECT_EQ(page.find('\033'), std::string::npos);
    }
}

// The check's status: 1 for any error, of the list or of the pack, or a
// page that can't be written; 0 for warnings alone.
TEST(PackCheck, FailsOnEveryErrorAndOnNoWarning)
{
    const struct {
        const char *name;
        const char *list;  // the list's text
        const char *extra; // another file of the folder
        const char *page;  // --report's, where not empty
        int status;
        const char *said; // in the table or on standard error
    } cases[] = {
        {"a clean pack", "1 a.flac 0\n", "", "", 0, "0 errors, 0 warnings"},
        {"a list's typo", "1 a.flac 12.5\n", "", "", 1,
         "tracks.txt:1:10: loop point 12.5 is not taken"},
        {"a track the pack lacks", "1 a.flac 0\n2 b.flac 0\n", "", "", 1,
         "game-2.pcm is missing"},
        {"a misnamed file", "1 a.flac 0\n", "game-02.pcm", "", 1,
         "game-02.pcm will never play"},
        {"warnings alone", "1 a.flac 0\n", "game-3.pcm", "", 0, "1 warning"},
        {"a page that can't be written", "1 a.flac 0\n", "", "no/page.html", 1,
         "can't write no/page.html"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        write_file(dir / "game.sfc", "ROM");
        write_file(dir / "game.msu", "");
        write_file(dir / "tracks.txt", c.list);
        write_file(dir / "game-1.pcm", tone_track(4410, 0));
        if (*c.extra) {
            // A quarter period off: the seam clicks, a warning only.
            write_file(dir / c.extra, tone_track(4410, 11));
        }
        std::vector<std::string> args{"--check"};
        if (*c.page)
            args.insert(args.end(), {"--report", c.page});
        args.insert(args.end(), {"game.sfc", "tracks.txt"});
        const auto got = pack(dir, args);
        EXPECT_EQ(got.status, c.status) << got.out << got.err;
        EXPECT_NE((got.out + got.err).find(c.said), std::string::npos)
            << got.out << got.err;
    }
}

// The median loudness of an even number of tracks lies halfway between
// the middle two.
TEST(PackCheck, TakesTheMedianOfAnEvenNumberOfTracksHalfway)
{
    temp_dir dir;
    write_file(dir / "game.sfc", "ROM");
    write_file(dir / "game.msu", "");
    const double levels[] = {1.0, 0.5, 0.125, 0.03};
    for (std::size_t i = 0; i < std::size(levels); ++i)
        write_file(dir / ("game-" + std::to_string(i + 1) + ".pcm"),
                   tone_track(44100, 0, false, levels[i]));
    const auto json = pack(dir, {"--check", "--json", "game.sfc"});
    const std::string got =
        from_json(json.out, "sorted(t['loudness_lufs'] for t in j['tracks']), "
                            "j['pack']['median_loudness']");
    double l[4], median;
    ASSERT_EQ(std::sscanf(got.c_str(), "[%lf, %lf, %lf, %lf] %lf", &l[0], &l[1],
                          &l[2], &l[3], &median),
              5)
        << got;
    EXPECT_GT(l[2] - l[1], 5) << "the middle two are apart";
    EXPECT_NEAR(median, (l[1] + l[2]) / 2, 0.011) << got;
}

// A BASE.msu that no player can open, a folder or a link to nothing, is
// an error of the pack that names it, when it is made and when it is
// checked.
TEST(PackCheck, ABaseMsuThatIsNoFileIsAnError)
{
    NEEDS_FFMPEG();
    const struct {
        const char *name;
        void (*make)(const std::string &msu);
    } cases[] = {
        {"a folder",
         [](const std::string &msu) {
             std::filesystem::create_directory(msu);
         }},
        {"a link to nothing",
         [](const std::string &msu) {
             ASSERT_EQ(::symlink("nowhere.msu", msu.c_str()), 0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        make_source(dir, "a.flac", 0.5, 440);
        write_file(dir / "tracks.txt", "1 a.flac 0\n");
        write_file(dir / "game.sfc", "ROM");
        c.make(dir / "game.msu");
        const auto made = pack(dir, {"tracks.txt", "game.sfc"});
        EXPECT_EQ(made.status, 1);
        EXPECT_EQ(made.err, "zavrick-pack: game.msu is no file (a folder, or "
                            "a link to nothing): no player would find the "
                            "pack\n");
        EXPECT_FALSE(exists(dir / "game-1.pcm"));
        write_file(dir / "game-1.pcm", tone_track(4410, 0));
        const auto checked = pack(dir, {"--check", "game.sfc"});
        EXPECT_EQ(checked.status, 1);
        EXPECT_NE(checked.out.find("error: game.msu is no file (a folder, or "
                                   "a link to nothing): no player finds the "
                                   "pack"),
                  std::string::npos)
            << checked.out;
    }
}

// The page of --report is never written over a file of the pack, its list
// or its ROM.
TEST(PackCheck, WritesItsPageOverNoFileItReads)
{
    temp_dir dir;
    write_file(dir / "game.sfc", "ROM");
    write_file(dir / "game.msu", "");
    write_file(dir / "tracks.txt", "1 a.flac 0\n");
    const std::string track = tone_track(4410, 0);
    write_file(dir / "game-1.pcm", track);
    write_file(dir / "game-01.pcm", track);
    write_file(dir / "a.flac", "fLaC, a source of the list");
    // What a view of the folder shows: the same bytes under another
    // identity.
    std::filesystem::create_directory(dir / "view");
    write_file(dir / "view/game-1.pcm", track);
    for (const char *page :
         {"game-1.pcm", "game-01.pcm", "game.msu", "game.sfc", "tracks.txt",
          "a.flac", "view/game-1.pcm"}) {
        SCOPED_TRACE(page);
        const std::string before = read_file(dir / page);
        const auto got =
            pack(dir, {"--check", "--report", page, "game.sfc", "tracks.txt"});
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.err, std::string("zavrick-pack: ") + page +
                               " is a file of the pack, its list or its ROM: "
                               "the page goes elsewhere\n");
        EXPECT_EQ(read_file(dir / page), before);
    }
    // The file that standard output writes the table into.
    write_file(dir / "table.txt", "");
    const auto into_the_table =
        pack(dir, {"--check", "--report", "table.txt", "game.sfc"},
             {.stdout_file = dir / "table.txt"});
    EXPECT_EQ(into_the_table.status, 1);
    EXPECT_EQ(into_the_table.err,
              "zavrick-pack: table.txt is standard output, which the table "
              "goes to: the page goes elsewhere\n");
    EXPECT_EQ(read_file(dir / "table.txt"), "");
    // Elsewhere it is written, whatever the check finds (here a second
    // file for track 1, a warning).
    EXPECT_EQ(
        pack(dir, {"--check", "--report", "page.html", "game.sfc"}).status, 0);
    EXPECT_NE(read_file(dir / "page.html").find("<svg"), std::string::npos);
}

// A pack just made is checked too, and the table shows the warnings.
TEST(Pack, ShowsTheChecksWarningsOfWhatItMade)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    // Made at the track's own rate, so no resampling moves the wave. Its 2 s are 2000 whole
    // periods and end at a zero crossing, from which the loop to frame 11 jumps to a crest.
    make_source(dir, "a.flac", 2, 1000, 44100);
    write_file(dir / "game.sfc", "ROM");
    // 11 frames into a 1 kHz tone: a quarter period off its start.
    write_file(dir / "tracks.txt", "1 a.flac 11\n");
    const auto made = pack(dir, {"tracks.txt", "game.sfc"});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("warning: it clicks at its loop point"),
              std::string::npos)
        << made.out;
    // A count of one takes the singular, for the track as for the warning. The warning leaves the
    // status at 0.
    EXPECT_NE(made.out.find("1 track: 1 made, 0 failed, 1 warning"),
              std::string::npos)
        << made.out;
}

} // namespace

// Each track is measured for the check as it is written: the check of the
// pack just made opens none of the tracks it made, and one it did not make
// is read and measured as --check does.
TEST(Pack, MeasuresEachTrackAsItIsWritten)
{
    NEEDS_FFMPEG();
    if (::access("/usr/bin/strace", X_OK) != 0 || runs_under_qemu())
        GTEST_SKIP() << "no strace(1) to watch the calls";
    temp_dir dir;
    make_source(dir, "s1.flac", 0.5, 301);
    make_source(dir, "s2.flac", 0.5, 302);
    write_file(dir / "tracks.txt", "1 s1.flac 0\n2 s2.flac 0 s1.flac\n");
    write_file(dir / "game.sfc", "ROM");
    // An old track of the pack that this list does not make.
    write_file(dir / "game-9.pcm", tone_track(4410, 0));
    const auto traced =
        run_zavrick({"-f", "-qq", "-e", "trace=open,openat", "-o",
                     dir / "calls", pack_program, "tracks.txt", "game.sfc"},
                    {.program = "/usr/bin/strace",
                     .native = true,
                     .cwd = dir.path(),
                     .env = {"ASAN_OPTIONS=detect_leaks=0"}});
    ASSERT_EQ(traced.status, 0) << traced.err;
    const std::string calls = read_file(dir / "calls");
    for (const char *made : {"\"game-1.pcm\"", "\"game-2.pcm\""})
        EXPECT_EQ(calls.find(made), std::string::npos) << made << calls;
    EXPECT_NE(calls.find("\"game-9.pcm\""), std::string::npos) << calls;
    EXPECT_NE(traced.out.find("2 tracks: 2 made, 0 failed, 0 warnings"),
              std::string::npos)
        << traced.out;
}

// Seamless loops stay seamless through lossy codecs: made into mp3 and
// ogg and decoded back, not one of them clicks.
TEST(PackCheck, HearsNoClickInSeamlessLoopsThroughLossyCodecs)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    constexpr std::size_t bar = bar_frames, second = 44100;
    const struct {
        const char *name;
        music_frames samples;
        std::size_t loop;
    } loops[] = {
        {"drum", music_bars(2 * bar), bar},
        {"bar", music_bars(bar), 0},
        {"fade", faded(music_bars(bar), 4410, 22050, 44100), 0},
        {"pad", pad_note(3 * second + second / 2), second * 3 / 2},
    };
    const struct {
        const char *extension;
        std::vector<std::string> encoder;
    } codecs[] = {
        {"mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
        {"ogg", {"-c:a", "libvorbis", "-q:a", "5"}},
    };
    std::string list;
    unsigned number = 1;
    for (const auto &loop : loops) {
        write_file(dir / (std::string(loop.name) + ".wav"),
                   make_wav({.samples = bytes_of(loop.samples)}));
        for (const auto &codec : codecs) {
            const std::string name =
                std::string(loop.name) + "." + codec.extension;
            std::vector<std::string> args{"-i",
                                          std::string(loop.name) + ".wav"};
            args.insert(args.end(), codec.encoder.begin(), codec.encoder.end());
            args.push_back(name);
            const auto encoded = ffmpeg(dir, args);
            if (encoded.status != 0)
                GTEST_SKIP() << "this ffmpeg can't make " << codec.extension
                             << ": " << encoded.err;
            list += std::to_string(number++) + " " + name + " " +
                    std::to_string(loop.loop) + "\n";
        }
    }
    write_file(dir / "tracks.txt", list);
    write_file(dir / "game.sfc", "ROM");
    const auto made = pack(dir, {"-q", "tracks.txt", "game.sfc"});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto checked = pack(dir, {"--check", "--json", "game.sfc"});
    EXPECT_EQ(from_json(checked.out,
                        "[(t['file'], t['seam_score']) for t in j['tracks'] "
                        "if t['clicks']]"),
              "[]\n")
        << checked.out;
}

// A track that plays once (a jingle) has its loop point at 0 and no seam
// to judge: the table says "once", and --check with the list warns of no
// click where it would for a track that loops.
TEST(Pack, MakesATrackThatPlaysOnce)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    make_source(dir, "fanfare.flac", 0.5, 440);
    write_file(dir / "tracks.txt", "1 fanfare.flac once\n2 cut.flac 0\n");
    write_file(dir / "game.sfc", "ROM");
    // Music cut off at full level, after silence: it clicks if it loops.
    write_file(
        dir / "cut.wav",
        make_wav({.samples = bytes_of(music_frames(44100, 0)) +
                             bytes_of(music_bars(bar_frames / 4 + 441))}));
    ASSERT_EQ(ffmpeg(dir, {"-i", "cut.wav", "cut.flac"}).status, 0);
    const auto made = pack(dir, {"tracks.txt", "game.sfc"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("1      0:00.500   once "), std::string::npos)
        << made.out;
    EXPECT_EQ(read_file(dir / "game-1.pcm").substr(4, 4), std::string(4, '\0'));
    EXPECT_NE(made.out.find("1 warning"), std::string::npos) << made.out;
    // The list makes the looping one play once too.
    write_file(dir / "tracks.txt", "1 fanfare.flac once\n2 cut.flac once\n");
    const struct {
        std::vector<std::string> args;
        bool clicks;
    } checks[] = {
        {{"--check", "game.sfc"}, true},
        {{"--check", "game.sfc", "tracks.txt"}, false},
    };
    for (const auto &c : checks) {
        SCOPED_TRACE(c.args.size());
        const auto checked = pack(dir, c.args);
        EXPECT_EQ(checked.status, 0) << checked.out;
        EXPECT_EQ(checked.out.find("it clicks") != std::string::npos, c.clicks)
            << checked.out;
        EXPECT_EQ(checked.out.find(" once ") != std::string::npos, !c.clicks)
            << checked.out;
    }
}

// The page plays each looping track's seam as a game would: its last 2 s,
// then 2 s from its loop point, a WAVE file in the page itself, which the
// page's policy lets play and nothing else load; a closer picture shows
// 1 ms on each side.
TEST(PackCheck, ThePagePlaysEachSeam)
{
    temp_dir dir;
    write_file(dir / "game.sfc", "ROM");
    write_file(dir / "game.msu", "");
    const music_frames music = music_bars(3 * 44100);
    const std::string samples = bytes_of(music);
    write_file(dir / "game-1.pcm", track(30000, samples));
    ASSERT_EQ(
        pack(dir, {"--check", "--report", "page.html", "game.sfc"}).status, 0);
    const std::string page = read_file(dir / "page.html");
    EXPECT_NE(page.find("default-src 'none'; style-src 'unsafe-inline'; "
                        "media-src data:"),
              std::string::npos);
    EXPECT_NE(page.find("<svg class=\"close\""), std::string::npos);
    const std::string url = "src=\"data:audio/wav;base64,";
    const auto at = page.find(url);
    ASSERT_NE(at, std::string::npos);
    const std::string encoded = page.substr(
        at + url.size(), page.find('"', at + url.size()) - (at + url.size()));
    std::string wav;
    const std::string digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i + 3 < encoded.size(); i += 4) {
        std::uint32_t group = 0;
        int count = 3;
        for (std::size_t k = 0; k < 4; ++k) {
            const auto digit = digits.find(encoded[i + k]);
            count -= digit == std::string::npos;
            group = group << 6 |
                    (digit == std::string::npos ? 0u
                                                : static_cast<unsigned>(digit));
        }
        for (int k = 0; k < count; ++k)
            wav += static_cast<char>(group >> (16 - 8 * k) & 0xFF);
    }
    const std::size_t side = 4 * 88200;
    const std::string heard =
        samples.substr(samples.size() - side) + samples.substr(4 * 30000, side);
    EXPECT_EQ(wav, make_wav({.samples = heard}));
}

// LOOP "~TIME": the loop point within a quarter second where the seam is
// best, which is where the section repeats: exact from a lossless source,
// within 2 frames through mp3; the table shows how far it moved.
TEST(Pack, FindsTheLoopPointNearTheOneGiven)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    write_file(dir / "song.wav",
               make_wav({.samples = bytes_of(music_bars(2 * bar_frames))}));
    ASSERT_EQ(ffmpeg(dir, {"-i", "song.wav", "song.flac"}).status, 0);
    if (ffmpeg(dir, {"-i", "song.wav", "-c:a", "libmp3lame", "-b:a", "192k",
                     "song.mp3"})
            .status != 0)
        GTEST_SKIP() << "this ffmpeg makes no mp3";
    write_file(dir / "tracks.txt",
               "1 song.flac ~2.1s\n2 song.mp3 ~1.95s\n3 song.flac 2.1s\n");
    write_file(dir / "game.sfc", "ROM");
    const auto made = pack(dir, {"tracks.txt", "game.sfc"});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto loop_of = [&](int n) {
        const std::string track =
            read_file(dir / ("game-" + std::to_string(n) + ".pcm"));
        return static_cast<unsigned char>(track[4]) |
               static_cast<unsigned char>(track[5]) << 8 |
               static_cast<unsigned char>(track[6]) << 16;
    };
    EXPECT_EQ(loop_of(1), 88200);
    EXPECT_NEAR(loop_of(2), 88200, 2);
    EXPECT_EQ(loop_of(3), 92610) << "a loop point given is kept";
    EXPECT_NE(made.out.find("88200 (0:02.000) ~-4410"), std::string::npos)
        << made.out;
    // Only the one left as given clicks.
    EXPECT_NE(made.out.find("3 tracks: 3 made, 0 failed, 1 warning"),
              std::string::npos)
        << made.out;
}

// LOOP "tags": the loop the source holds, in its own tags (ogg's
// LOOPSTART and LOOPLENGTH) or a WAVE file's "smpl" chunk, at 44.1 kHz:
// its start the loop point, the track cut at its end. A source with none
// is an error of its line, before anything is made.
TEST(Pack, TakesTheLoopASourceHoldsOfItsOwn)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    ASSERT_EQ(ffmpeg(dir, {"-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=48000:duration=4",
                           "-ac", "2", "-metadata", "LOOPSTART=48000",
                           "-metadata", "LOOPLENGTH=96000", "tagged.ogg"})
                  .status,
              0);
    // 4 s, with a loop from 0.5 s to its last frame at 2.5 s.
    std::string wave = make_wav({.samples = bytes_of(music_bars(4 * 44100))});
    const auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    std::string smpl = "smpl" + le32(36 + 24);
    for (const std::uint32_t field : {0u, 0u, 22676u, 60u, 0u, 0u, 0u, 1u, 0u})
        smpl += le32(field);
    for (const std::uint32_t field : {0u, 0u, 22050u, 110249u, 0u, 0u})
        smpl += le32(field);
    wave += smpl;
    const std::uint32_t riff = static_cast<std::uint32_t>(wave.size() - 8);
    wave.replace(4, 4, le32(riff));
    write_file(dir / "looped.wav", wave);
    make_source(dir, "plain.flac", 1, 440);
    write_file(dir / "game.sfc", "ROM");

    write_file(dir / "tracks.txt", "1 tagged.ogg tags\n2 looped.wav tags\n");
    const auto made = pack(dir, {"tracks.txt", "game.sfc"});
    ASSERT_EQ(made.status, 0) << made.err << made.out;
    EXPECT_EQ(made.err, "") << "no warning of a short decode";
    const struct {
        int number;
        std::uint32_t loop;
        std::size_t frames;
    } tracks[] = {{1, 44100, 132300}, {2, 22050, 110250}};
    for (const auto &t : tracks) {
        SCOPED_TRACE(t.number);
        const std::string got =
            read_file(dir / ("game-" + std::to_string(t.number) + ".pcm"));
        EXPECT_EQ(got.substr(4, 4), le32(t.loop));
        EXPECT_EQ(got.size(), 8 + 4 * t.frames);
    }
    // The WAVE file's frames, cut after the loop's last.
    EXPECT_EQ(read_file(dir / "game-2.pcm").substr(8),
              wave.substr(44, 4 * 110250));

    write_file(dir / "tracks.txt", "1 tagged.ogg tags\n3  plain.flac  tags\n");
    const auto refused = pack(dir, {"tracks.txt", "game.sfc"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tracks.txt:2:16: plain.flac has no loop of its "
                           "own: give LOOP\n");
    EXPECT_FALSE(exists(dir / "game-3.pcm"));
}

// start= and end= cut the source: the track is its frames from start to
// end, and LOOP still counts from the source's start. With ~ and end=,
// what the source holds after the end finds the frame its section
// repeats from, to the frame from a lossless source and within 2 frames
// through mp3.
TEST(Pack, CutsTheSourceWhereTheListSays)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    const std::string samples = bytes_of(music_bars(3 * bar_frames));
    write_file(dir / "song.wav", make_wav({.samples = samples}));
    ASSERT_EQ(ffmpeg(dir, {"-i", "song.wav", "song.flac"}).status, 0);
    const bool mp3 = ffmpeg(dir, {"-i", "song.wav", "-c:a", "libmp3lame",
                                  "-b:a", "192k", "song.mp3"})
                         .status == 0;
    write_file(dir / "tracks.txt",
               std::string("1 song.flac 2s start=1s end=5s\n"
                           "2 song.flac ~2.1s end=4s\n") +
                   (mp3 ? "3 song.mp3 ~1.9s end=4s\n" : ""));
    write_file(dir / "game.sfc", "ROM");
    const auto made = pack(dir, {"tracks.txt", "game.sfc"});
    ASSERT_EQ(made.status, 0) << made.err << made.out;
    EXPECT_EQ(made.err, "");
    const auto loop_of = [](const std::string &track) {
        return static_cast<unsigned char>(track[4]) |
               static_cast<unsigned char>(track[5]) << 8 |
               static_cast<unsigned char>(track[6]) << 16;
    };
    // 4 s of the source from 1 s, looping to its 2 s.
    const std::string cut = read_file(dir / "game-1.pcm");
    EXPECT_EQ(loop_of(cut), 44100);
    EXPECT_TRUE(cut.substr(8) == samples.substr(4 * 44100, 4 * 176400));
    const std::string found = read_file(dir / "game-2.pcm");
    EXPECT_EQ(found.size(), 8 + 4 * 176400);
    EXPECT_EQ(loop_of(found), 88200);
    if (mp3) {
        EXPECT_NEAR(loop_of(read_file(dir / "game-3.pcm")), 88200, 2);
    }
    EXPECT_NE(made.out.find("88200 (0:02.000) ~-4410"), std::string::npos)
        << made.out;
}

// What players load of a folder: another game's pack beside this one is
// that game's (a warning, for ares alone mixes them); a second file for a
// track is named as such, never "misnamed" as the track it stands beside;
// a .pcm file with no number is nobody's; a file of 4 to 7 bytes that
// starts with MSU1 is too short, not without its magic.
TEST(PackCheck, JudgesEachFolderAsThePlayersLoadIt)
{
    const std::string good = tone_track(4410, 0);
    const struct {
        const char *name;
        std::vector<std::pair<std::string, std::string>> files;
        int status;
        std::vector<std::string> said, unsaid;
    } cases[] = {
        {"another game's pack",
         {{"zelda.sfc", "ROM"},
          {"zelda.msu", ""},
          {"zelda-1.pcm", good},
          {"zelda-2.pcm", good}},
         0,
         {"warning: another game's pack is in this folder (zelda-1.pcm): "
          "ares may mix the packs, so keep each in its own\n"},
         {"misnamed", "zelda-2.pcm):"}},
        {"another base without its game",
         {{"zelda-3.pcm", good}},
         1,
         {"error: zelda-3.pcm will never play: likely misnamed, as "
          "game-3.pcm?"},
         {}},
        {"a second file for a track",
         {{"game-01.pcm", good}},
         0,
         {"warning: game-01.pcm is a second file for track 1, beside "
          "game-1.pcm: ares may play it instead"},
         {"as game-1.pcm?"}},
        {"a .pcm file with no number",
         {{"sfx.pcm", good}, {"game.pcm", good}},
         0,
         {": 0 errors, 0 warnings"},
         {"sfx.pcm", "game.pcm"}},
        {"a file that ends inside its header",
         {{"game-2.pcm", "MSU1\x01\x02"}},
         1,
         {"error: it starts with MSU1 but is too short to hold a loop point"},
         {"does not start with MSU1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        write_file(dir / "game.sfc", "ROM");
        write_file(dir / "game.msu", "");
        write_file(dir / "game-1.pcm", good);
        for (const auto &[name, bytes] : c.files)
            write_file(dir / name, bytes);
        const auto checked = pack(dir, {"--check", "game.sfc"});
        EXPECT_EQ(checked.status, c.status) << checked.out;
        for (const std::string &said : c.said)
            EXPECT_NE(checked.out.find(said), std::string::npos) << said << "\n"
                                                                 << checked.out;
        for (const std::string &unsaid : c.unsaid)
            EXPECT_EQ(checked.out.find(unsaid), std::string::npos)
                << unsaid << "\n"
                << checked.out;
    }
}

// A part file that a stopped run left is a warning of the check, and the
// next make run of the pack removes it; not one that a running pack holds,
// nor another pack's.
TEST(Pack, RemovesThePartFilesAStoppedRunLeft)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    make_source(dir, "a.flac", 0.5, 440);
    write_file(dir / "tracks.txt", "1 a.flac 0\n");
    write_file(dir / "game.sfc", "ROM");
    write_file(dir / "game.msu", "");
    write_file(dir / "game-1.pcm", tone_track(4410, 0));
    const std::string left = ".game-9.pcm.part8", held = ".game-7.pcm.part2",
                      other = ".zelda-1.pcm.part3";
    for (const std::string &name : {left, held, other})
        write_file(dir / name, std::string(3500, 'x'));
    const auto checked = pack(dir, {"--check", "game.sfc"});
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_NE(checked.out.find("warning: " + left +
                               " is left by a run that was stopped"),
              std::string::npos)
        << checked.out;
    EXPECT_EQ(checked.out.find(other), std::string::npos) << checked.out;
    // A running pack's part file, locked as the pack locks its own.
    const int fd = ::open((dir / held).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        ::fcntl(fd, F_SETLKW, &whole);
        ::pause();
        ::_exit(0);
    }
    ::close(fd);
    // Until the holder holds it.
    for (int tries = 0; tries < 200; ++tries) {
        const int probe = ::open((dir / held).c_str(), O_RDONLY);
        struct flock whole = {};
        whole.l_type = F_RDLCK;
        whole.l_whence = SEEK_SET;
        const bool locked =
            ::fcntl(probe, F_GETLK, &whole) == 0 && whole.l_type != F_UNLCK;
        ::close(probe);
        if (locked)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto made = pack(dir, {"-q", "tracks.txt", "game.sfc"});
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_FALSE(exists(dir / left));
    EXPECT_TRUE(exists(dir / held));
    EXPECT_TRUE(exists(dir / other));
}

// The two commands take their names in opposite orders: a ROM given as
// the list and the list as the ROM, or one file for both, is said in one
// line, with the order to use, and nothing is made. A file that is no
// list gives 20 of its errors, then how many more.
TEST(Pack, SaysWhenTheNamesAreTheWrongWayRound)
{
    temp_dir dir;
    write_file(dir / "game.sfc", std::string(4096, '\0') + "SNES ROM");
    write_file(dir / "tracks.txt", "1 a.flac 0\n2 b.flac 12.5s\n");
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"game.sfc", "tracks.txt"},
         "zavrick-pack: game.sfc is no track list but a ROM, it seems, and "
         "the ROM a track list: give the list first (zavrick-pack TRACKLIST "
         "ROM)\n"},
        {{"--check", "tracks.txt", "game.sfc"},
         "zavrick-pack: tracks.txt is no ROM but a track list, it seems, and "
         "the list a ROM: give the ROM first (zavrick-pack --check ROM "
         "TRACKLIST)\n"},
        {{"tracks.txt", "tracks.txt"},
         "zavrick-pack: the track list and the ROM are one file, tracks.txt: "
         "give the track list, then the ROM\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        const auto refused = pack(dir, c.args);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, c.said);
        EXPECT_FALSE(exists(dir / "game.msu"));
        EXPECT_FALSE(exists(dir / "tracks.msu"));
    }
    std::string junk;
    for (int i = 0; i < 30; ++i)
        junk += "x a.flac 0\n";
    write_file(dir / "junk.txt", junk);
    const auto capped = pack(dir, {"junk.txt", "game.sfc"});
    EXPECT_EQ(capped.status, 1);
    EXPECT_EQ(std::count(capped.err.begin(), capped.err.end(), '\n'), 21)
        << capped.err;
    EXPECT_TRUE(capped.err.ends_with(
        "junk.txt:20:1: track number x is not a decimal number\n"
        "zavrick-pack: and 10 more errors in the list\n"))
        << capped.err;
}

// A FAT folder, as an SD card for the sd2snes holds a pack: case is
// ignored, though FUSE shows each spelling of a name under an inode of its
// own, so that GAME-2.pcm and GAME.MSU are the pack's; an extension in
// upper case still warns, for ares looks for it in lower case.
TEST(PackCheck, TakesCaseAsAFatFolderDoes)
{
    if (::access("/usr/bin/fusefat", X_OK) != 0 ||
        ::access("/usr/sbin/mkfs.vfat", X_OK) != 0)
        GTEST_SKIP() << "no fusefat(1) and mkfs.vfat(8) to make a FAT folder";
    temp_dir dir;
    const std::string image = dir / "fat.img", folder = dir / "card";
    std::filesystem::create_directory(folder);
    const auto run = [](const std::string &command) {
        return run_zavrick({"-c", command + " >/dev/null 2>&1"},
                           {.program = "/bin/sh", .native = true})
                   .status == 0;
    };
    if (!run("truncate -s 16M " + image + " && mkfs.vfat " + image +
             " && fusefat -o rw+ " + image + " " + folder))
        GTEST_SKIP() << "this machine mounts no FAT folder through FUSE";
    const std::string track = tone_track(4410, 0);
    write_file(folder + "/game.sfc", "ROM");
    write_file(folder + "/GAME.MSU", "");
    write_file(folder + "/GAME-2.pcm", track);
    write_file(folder + "/game-1.PCM", track);
    const auto checked = pack(dir, {"--check", "card/game.sfc"});
    run("fusermount3 -u " + folder);
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(checked.out.find("misnamed"), std::string::npos) << checked.out;
    EXPECT_EQ(checked.out.find("missing"), std::string::npos) << checked.out;
    for (const char *said :
         {"2 tracks", "warning: game-1.PCM plays where case is ignored",
          "warning: GAME.MSU plays where case is ignored"})
        EXPECT_NE(checked.out.find(said), std::string::npos) << said << "\n"
                                                             << checked.out;
}

// A game folder, as bsnes and higan take games, is no ROM file: the check
// says so, as the make run does, rather than check a pack of no name.
TEST(PackCheck, SaysAGameFolderIsNoRom)
{
    temp_dir dir;
    std::filesystem::create_directory(dir / "Game.sfc");
    for (const std::string rom : {"Game.sfc", "Game.sfc/"}) {
        SCOPED_TRACE(rom);
        const auto checked = pack(dir, {"--check", rom});
        EXPECT_EQ(checked.status, 1);
        EXPECT_EQ(checked.out, "");
        EXPECT_EQ(checked.err, "zavrick-pack: the ROM " + rom +
                                   " is a folder: zavrick-pack makes packs "
                                   "for ROM files\n");
    }
}

// A list that Notepad saved as "Unicode": UTF-16 with its byte order mark,
// little- or big-endian, reads as the same list in UTF-8; a last odd byte
// is an error with its column.
TEST(Pack, ReadsAListSavedAsUtf16)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    make_source(dir, "ボス戦.flac", 0.5, 440);
    write_file(dir / "game.sfc", "ROM");
    const std::u16string text = u"1\t\"ボス戦.flac\" 0\r\n";
    const auto utf16 = [&](bool little) {
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (const char16_t unit : text) {
            const char low = static_cast<char>(unit & 0xFF),
                       high = static_cast<char>(unit >> 8);
            bytes += little ? std::string{low, high} : std::string{high, low};
        }
        return bytes;
    };
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        ::unlink((dir / "game-1.pcm").c_str());
        write_file(dir / "tracks.txt", utf16(little));
        const auto made = pack(dir, {"-q", "tracks.txt", "game.sfc"});
        EXPECT_EQ(made.status, 0) << made.err;
        EXPECT_TRUE(exists(dir / "game-1.pcm"));
    }
    write_file(dir / "tracks.txt", utf16(true) + "x");
    const auto odd = pack(dir, {"-q", "tracks.txt", "game.sfc"});
    EXPECT_EQ(odd.status, 1);
    EXPECT_EQ(odd.err, "tracks.txt:2:1: not UTF-8 text\n");
}

namespace {

// What ffmpeg's ebur128 filter measures of the track at `path`: its
// integrated loudness in LUFS and its true peak in dBTP.
std::pair<double, double> ebur128_of(const temp_dir &dir,
                                     const std::string &path)
{
    const auto measured = ffmpeg(
        dir, {"-v", "info", "-nostats", "-f", "s16le", "-ar", "44100", "-ac",
              "2", "-skip_initial_bytes", "8", "-i", "file:" + path, "-af",
              "ebur128=peak=true", "-f", "null", "-"});
    EXPECT_EQ(measured.status, 0) << measured.err;
    // The summary comes last: "I:  -20.0 LUFS" and "Peak:  -1.2 dBFS".
    const auto value_after = [&](const std::string &label) {
        const auto at = measured.err.rfind(label);
        return at == std::string::npos
                   ? NAN
                   : std::strtod(measured.err.c_str() + at + label.size(),
                                 nullptr);
    };
    return {value_after("I:"), value_after("Peak:")};
}

// The 16-bit samples of a track, after its header.
std::vector<std::int16_t> samples_of(const std::string &track)
{
    std::vector<std::int16_t> samples((track.size() - 8) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(
            static_cast<unsigned char>(track[8 + 2 * i]) |
            static_cast<unsigned char>(track[9 + 2 * i]) << 8);
    return samples;
}

// What ffmpeg decodes `source` to, as the pack decodes a track whose level
// changes: floating-point frames at 44.1 kHz.
std::vector<float> floats_of(const temp_dir &dir, const std::string &source)
{
    const auto raw = run_zavrick(
        {"-nostdin", "-v", "error", "-i", "file:" + source, "-ar", "44100",
         "-ac", "2", "-c:a", "pcm_f32le", "-f", "f32le", "-"},
        {.program = ffmpeg_path(), .native = true, .cwd = dir.path()});
    EXPECT_EQ(raw.status, 0) << raw.err;
    std::vector<float> samples(raw.out.size() / 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::uint32_t bits = 0;
        for (std::size_t b = 4; b-- > 0;)
            bits = bits << 8 | static_cast<unsigned char>(raw.out[4 * i + b]);
        samples[i] = std::bit_cast<float>(bits);
    }
    return samples;
}

double rms_db_of(const std::vector<std::int16_t> &samples)
{
    double sum = 0;
    for (const std::int16_t s : samples)
        sum += static_cast<double>(s) * s;
    return 10 * std::log10(sum / static_cast<double>(samples.size()) /
                           (32768.0 * 32768.0));
}

} // namespace

// --loudness brings tracks of very different levels to one, as ffmpeg's
// own meter hears it; a quiet track with a loud click is brought only as
// far as the true-peak ceiling lets it, and its line says so; a jingle
// too short to measure keeps its level, and says that.
TEST(Pack, BringsEveryTrackToThePackLoudness)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    const auto generate = [&](const std::string &name,
                              const std::string &source) {
        std::vector<std::string> args{"-f", "lavfi", "-i", source, "-ac", "2"};
        if (name.ends_with(".flac"))
            args.insert(args.end(), {"-sample_fmt", "s16"});
        args.push_back("file:" + name);
        ASSERT_EQ(ffmpeg(dir, args).status, 0);
    };
    generate("quiet.flac", "sine=frequency=440:duration=6,volume=-36dB");
    generate("loud.flac", "sine=frequency=220:duration=6,volume=-1dB");
    generate("noise.ogg", "anoisesrc=duration=6:amplitude=0.3:color=pink");
    generate("mid.mp3", "sine=frequency=1000:duration=6,volume=-18dB");
    generate("click.flac",
             "aevalsrc=0.003*sin(2*PI*300*t)+0.9*eq(mod(n\\,22050)\\,0):"
             "s=44100:d=6");
    generate("jingle.flac", "sine=frequency=880:duration=0.3,volume=-30dB");
    write_file(dir / "game.sfc", "ROM");
    write_file(dir / "tracks.txt", "1 quiet.flac 0\n2 loud.flac 1s\n"
                                   "3 noise.ogg 0\n4 mid.mp3 once\n"
                                   "5 click.flac 0\n6 jingle.flac once\n");
    const auto made =
        pack(dir, {"--loudness", "-20", "tracks.txt", "game.sfc"});
    ASSERT_EQ(made.status, 0) << made.err << made.out;
    for (const char *track :
         {"game-1.pcm", "game-2.pcm", "game-3.pcm", "game-4.pcm"}) {
        SCOPED_TRACE(track);
        const auto [lufs, peak] = ebur128_of(dir, track);
        EXPECT_NEAR(lufs, -20, 0.5);
        EXPECT_LE(peak, -1 + 0.2);
    }
    const auto [click_lufs, click_peak] = ebur128_of(dir, "game-5.pcm");
    EXPECT_LT(click_lufs, -30);
    EXPECT_NEAR(click_peak, -1, 0.3);
    const auto line = made.out.find("click.flac\n       note: ");
    ASSERT_NE(line, std::string::npos) << made.out;
    EXPECT_NE(made.out.find(" LUFS: held by the true-peak ceiling", line),
              std::string::npos)
        << made.out;
    EXPECT_NE(made.out.find("jingle.flac\n       note: kept its level: "
                            "shorter than the 400 ms"),
              std::string::npos)
        << made.out;
    // The jingle's 16-bit samples are its source's, untouched.
    EXPECT_TRUE(read_file(dir / "game-6.pcm").substr(8) ==
                zavrick_track(dir, "jingle.flac", "0").substr(8));

    // A ceiling of -3 dBTP holds a track brought to 0 LUFS.
    write_file(dir / "tracks.txt", "2 loud.flac 1s\n");
    const auto held = pack(dir, {"--loudness", "0", "--true-peak", "-3",
                                 "tracks.txt", "game.sfc"});
    ASSERT_EQ(held.status, 0) << held.err;
    EXPECT_NE(held.out.find("held by the true-peak ceiling"), std::string::npos)
        << held.out;
    EXPECT_NEAR(ebur128_of(dir, "game-2.pcm").second, -3, 0.2);
}

// A line's gain= and fades change only its own track: the gain to the
// hundredth of a dB, a very quiet source dithered rather than rounded,
// and fades that rise from and fall to exact silence around samples
// copied as they were; start= and end= cut such a track as any other.
TEST(Pack, ChangesATracksLevelAsItsLineSays)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    ASSERT_EQ(ffmpeg(dir, {"-f", "lavfi", "-i",
                           "sine=frequency=440:duration=4,volume=-10dB", "-ac",
                           "2", "file:tone.flac"})
                  .status,
              0);
    ASSERT_EQ(ffmpeg(dir, {"-f", "lavfi", "-i",
                           "sine=frequency=440:duration=4,volume=-60dB", "-ac",
                           "2", "-c:a", "pcm_f32le", "file:faint.wav"})
                  .status,
              0);
    const std::string samples = bytes_of(music_bars(3 * bar_frames));
    write_file(dir / "song.wav", make_wav({.samples = samples}));
    write_file(dir / "game.sfc", "ROM");
    write_file(dir / "tracks.txt",
               "1 tone.flac 0 gain=-6dB\n"
               "2 tone.flac 0\n"
               "3 faint.wav 0 gain=-20dB\n"
               "4 song.wav 2s start=1s end=5s fade-in=0.5s fade-out=0.25s\n"
               "5 song.wav 0 fade-out=1s gain=+0dB\n");
    const auto made = pack(dir, {"tracks.txt", "game.sfc"});
    ASSERT_EQ(made.status, 0) << made.err << made.out;

    const auto gained = samples_of(read_file(dir / "game-1.pcm"));
    const auto plain = samples_of(read_file(dir / "game-2.pcm"));
    EXPECT_NEAR(rms_db_of(gained) - rms_db_of(plain), -6, 0.05);
    // Track 2 changes nothing, and is the recipe's track.
    EXPECT_EQ(read_file(dir / "game-2.pcm"),
              zavrick_track(dir, "tone.flac", "0"));

    // -80 dBFS: the error against the exact value has the power of
    // triangular dither over rounding, a quarter of a step squared.
    const auto faint = samples_of(read_file(dir / "game-3.pcm"));
    const auto exact = floats_of(dir, "faint.wav");
    ASSERT_EQ(faint.size(), exact.size());
    double power = 0;
    for (std::size_t i = 0; i < faint.size(); ++i) {
        const double error = faint[i] - exact[i] * 0.1 * 32768;
        power += error * error;
    }
    EXPECT_NEAR(power / static_cast<double>(faint.size()), 0.25, 0.03);

    // 4 s of the song from 1 s, looping to its 2 s, its ends silent and
    // its middle the song's own samples.
    const std::string cut = read_file(dir / "game-4.pcm");
    ASSERT_EQ(cut.size(), 8 + 4 * 176400);
    EXPECT_EQ(cut.substr(4, 4), le32(44100));
    const auto faded = samples_of(cut);
    EXPECT_EQ(faded[0], 0);
    EXPECT_EQ(faded[1], 0);
    EXPECT_EQ(faded[faded.size() - 2], 0);
    EXPECT_EQ(faded[faded.size() - 1], 0);
    EXPECT_TRUE(cut.substr(8 + 4 * 22050, 4 * (176400 - 22050 - 11025)) ==
                samples.substr(4 * (44100 + 22050), 4 * (176400 - 33075)));
    // A fade-out on a looping track is judged at its seam as any other.
    const std::string whole = read_file(dir / "game-5.pcm");
    EXPECT_EQ(samples_of(whole).back(), 0);
    EXPECT_TRUE(whole.substr(8, 4 * 44100) == samples.substr(0, 4 * 44100));
}

// A fade longer than the track it is in fails that track alone, and says
// why.
TEST(Pack, FailsATrackShorterThanItsFades)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    make_source(dir, "short.flac", 1, 440);
    write_file(dir / "game.sfc", "ROM");
    write_file(dir / "tracks.txt",
               "1 short.flac 0 fade-in=0.6s fade-out=0.6s\n"
               "2 short.flac 0 fade-in=0.5s fade-out=0.5s\n");
    const auto made = pack(dir, {"-q", "tracks.txt", "game.sfc"});
    EXPECT_EQ(made.status, 1);
    EXPECT_EQ(made.err, "zavrick-pack: track 1 (short.flac): its fades are "
                        "longer than the track\n");
    EXPECT_FALSE(exists(dir / "game-1.pcm"));
    EXPECT_TRUE(exists(dir / "game-2.pcm"));
}

// A second run of the same list keeps every track as it is; a changed
// line, source, option or track file makes that track again, and only
// that one; --force and a changed --loudness make them all; a record that
// can't be read makes everything, and is no error.
TEST(Pack, KeepsTheTracksWhoseInputsAreUnchanged)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    make_source(dir, "a.flac", 1, 440);
    make_source(dir, "b.flac", 1, 550);
    make_source(dir, "c.flac", 1, 660);
    write_file(dir / "game.sfc", "ROM");
    const std::string list = "1 a.flac 0\n2 b.flac 0.5s\n3 c.flac once\n";
    write_file(dir / "tracks.txt", list);
    struct mark {
        ino_t inode;
        std::filesystem::file_time_type modified;
        bool operator==(const mark &) const = default;
    };
    const auto marks = [&] {
        std::vector<mark> found;
        for (const char *track : {"game-1.pcm", "game-2.pcm", "game-3.pcm"}) {
            struct stat st {};
            EXPECT_EQ(::stat((dir / track).c_str(), &st), 0);
            found.push_back(
                {st.st_ino, std::filesystem::last_write_time(dir / track)});
        }
        return found;
    };
    const auto run = [&](std::vector<std::string> options) {
        options.insert(options.end(), {"tracks.txt", "game.sfc"});
        const auto made = pack(dir, options);
        EXPECT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(made.err, "");
        return made.out;
    };
    run({});
    ASSERT_TRUE(exists(dir / ".game.zavrick-pack"));
    const auto first = marks();
    // Which of the three tracks a run made again.
    const auto remade = [&](const std::vector<mark> &before) {
        const auto after = marks();
        std::vector<bool> changed;
        for (std::size_t i = 0; i < 3; ++i)
            changed.push_back(!(after[i] == before[i]));
        return changed;
    };
    const std::string kept = run({});
    EXPECT_NE(kept.find("3 tracks: 0 made, 3 kept, 0 failed"),
              std::string::npos)
        << kept;
    EXPECT_NE(kept.find("kept    a.flac"), std::string::npos) << kept;
    EXPECT_EQ(marks(), first);

    const struct {
        const char *name;
        std::function<void()> change;
        std::vector<std::string> options;
        std::vector<bool> remade;
    } cases[] = {
        {"a loop point",
         [&] { write_file(dir / "tracks.txt", list + "\n"); },
         {},
         {false, false, false}},
        {"a changed loop point",
         [&] {
             write_file(dir / "tracks.txt",
                        "1 a.flac 0\n2 b.flac 0.25s\n3 c.flac once\n");
         },
         {},
         {false, true, false}},
        {"an option",
         [&] {
             write_file(dir / "tracks.txt",
                        "1 a.flac 0 gain=-1dB\n2 b.flac 0.25s\n3 c.flac "
                        "once\n");
         },
         {},
         {true, false, false}},
        {"a source made anew",
         [&] { make_source(dir, "c.flac", 1, 770); },
         {},
         {false, false, true}},
        {"a track file written over",
         [&] {
             write_file(dir / "game-2.pcm",
                        read_file(dir / "game-2.pcm").replace(8, 4, "0000"));
         },
         {},
         {false, true, false}},
        {"--loudness", [] {}, {"--loudness", "-20"}, {true, true, true}},
        {"the same --loudness",
         [] {},
         {"--loudness", "-20"},
         {false, false, false}},
        {"--force",
         [] {},
         {"--loudness", "-20", "--force"},
         {true, true, true}},
        {"a record cut short",
         [&] {
             const std::string record = read_file(dir / ".game.zavrick-pack");
             write_file(dir / ".game.zavrick-pack",
                        record.substr(0, record.size() - 3));
         },
         {"--loudness", "-20"},
         {true, true, true}},
        {"no record",
         [&] { ::unlink((dir / ".game.zavrick-pack").c_str()); },
         {"--loudness", "-20"},
         {true, true, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = marks();
        c.change();
        run(c.options);
        EXPECT_EQ(remade(before), c.remade);
    }
}

// A list that names a source in one Unicode form, where the file's name is
// in the other, says so, in either direction.
TEST(Pack, SaysWhenASourceIsNamedInTheOtherUnicodeForm)
{
    temp_dir dir;
    write_file(dir / "game.sfc", "ROM");
    write_file(dir / "Cafe\u0301.wav", wav_of(100));
    write_file(dir / "\u00C5sa.wav", wav_of(100));
    write_file(dir / "tracks.txt", "1 Caf\u00E9.wav 0\n2 A\u030Asa.wav 0\n"
                                   "3 Cafe.wav 0\n");
    const auto refused =
        pack(dir, {"--ffmpeg", "/bin/true", "tracks.txt", "game.sfc"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "tracks.txt:1:3: can't read Caf\u00E9.wav: No such file or "
              "directory; the folder holds the same name in the other "
              "Unicode form (NFD, its accents apart): copy the file's name "
              "into the list\n"
              "tracks.txt:2:3: can't read A\u030Asa.wav: No such file or "
              "directory; the folder holds the same name in the other "
              "Unicode form (NFC, its accents joined): copy the file's name "
              "into the list\n"
              "tracks.txt:3:3: can't read Cafe.wav: No such file or "
              "directory\n");
}

// A track that can't be put in its place, for a folder stands there,
// fails with the track's own name; the one made beside it is gone.
TEST(Pack, NamesTheTrackThatCantBePutInItsPlace)
{
    NEEDS_FFMPEG();
    temp_dir dir;
    make_source(dir, "good.flac", 0.5, 440);
    write_file(dir / "game.sfc", "ROM");
    std::filesystem::create_directory(dir / "game-1.pcm");
    write_file(dir / "game-1.pcm/inside", "kept");
    write_file(dir / "tracks.txt", "1 good.flac 0\n2 good.flac 0\n");
    const auto made = pack(dir, {"-q", "tracks.txt", "game.sfc"});
    EXPECT_EQ(made.status, 1);
    EXPECT_EQ(made.err, "zavrick-pack: track 1 (good.flac): can't write "
                        "game-1.pcm: Is a directory\n");
    EXPECT_EQ(read_file(dir / "game-1.pcm/inside"), "kept");
    EXPECT_TRUE(exists(dir / "game-2.pcm"));
    EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}
