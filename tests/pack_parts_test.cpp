// zavrick-pack's small parts: its command line, its paths, a finished
// track's check, the words of its table, and the descriptors it makes.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#endif

#include "io/file.hpp"
#include "io/format.hpp"
#include "io/paths.hpp"
#include "pack/command_line.hpp"
#include "pack/make_track.hpp"
#include "pack/texts.hpp"
#include "track/track_check.hpp"

namespace {

// One command line and what its reading must give. The ending and the word are compared for every
// row, the other fields only where the ending is make.
struct command_case {
    std::vector<const char *> words;
    pack_command_line::ending_type ending;
    // Zero stands for no -j at all; it can't be mistaken for a request, since "-j 0" is refused.
    unsigned jobs = 0;
    bool quiet = false;
    // Empty when no decoder is named: "--ffmpeg=" with nothing after it ends as a missing
    // argument, not as an empty name.
    std::string_view ffmpeg{};
    // What the refusal is about: the value for a bad number of jobs, the option for an unknown one
    // or for one that lacks its argument. It stays empty for the other endings, wrong_operands
    // among them.
    std::string_view word{};
    std::string_view list = "t.txt", rom = "g.sfc";
};

// `words` as the command line after the program's name, read.
pack_command_line parsed(const std::vector<const char *> &words)
{
    // The vector of pointers is gone when this returns, but the words it points at are string
    // literals, so a result that refers to their characters stays good.
    std::vector<const char *> argv{"zavrick-pack"};
    argv.insert(argv.end(), words.begin(), words.end());
    return parse_pack_command_line(static_cast<int>(argv.size()), argv.data());
}

TEST(ParsePackCommandLine, ReadsEachOptionAndRefusesTheRest)
{
    using l = pack_command_line;
    // The bounds of -j are tried from both sides: 1024 is taken, while 0 and 1025 are refused.
    // After "--" a word is an operand whatever it starts with, so in "t.txt -- -q" the ROM is "-q"
    // and quiet stays false.
    const command_case cases[] = {
        {{"t.txt", "g.sfc"}, l::make},
        {{"-q", "t.txt", "g.sfc"}, l::make, 0, true},
        {{"-j", "4", "t.txt", "g.sfc"}, l::make, 4},
        {{"-j4", "-q", "t.txt", "g.sfc"}, l::make, 4, true},
        {{"-j", "1024", "t.txt", "g.sfc"}, l::make, 1024},
        {{"--ffmpeg", "/opt/ff", "t.txt", "g.sfc"},
         l::make,
         0,
         false,
         "/opt/ff"},
        {{"--ffmpeg=/opt/ff", "t.txt", "g.sfc"}, l::make, 0, false, "/opt/ff"},
        {{"--", "-t.txt", "-g.sfc"},
         l::make,
         0,
         false,
         {},
         {},
         "-t.txt",
         "-g.sfc"},
        {{"-h"}, l::help},
        // Options anywhere, as GNU tools take them; "--" ends them.
        {{"t.txt", "g.sfc", "--help"}, l::help},
        {{"t.txt", "-q", "g.sfc", "-j", "3"}, l::make, 3, true},
        {{"t.txt", "g.sfc", "--ffmpeg", "/opt/ff"},
         l::make,
         0,
         false,
         "/opt/ff"},
        {{"t.txt", "--", "-q"}, l::make, 0, false, {}, {}, "t.txt", "-q"},
        {{"t.txt", "g.sfc", "-x"}, l::unknown_option, 0, false, {}, "-x"},
        {{"--help", "t.txt", "g.sfc"}, l::help},
        {{"--version"}, l::version},
        {{"-j", "0", "t.txt", "g.sfc"}, l::bad_jobs, 0, false, {}, "0"},
        {{"-j", "1025", "t.txt", "g.sfc"}, l::bad_jobs, 0, false, {}, "1025"},
        {{"-j", "two", "t.txt", "g.sfc"}, l::bad_jobs, 0, false, {}, "two"},
        {{"-j", "-4", "t.txt", "g.sfc"}, l::bad_jobs, 0, false, {}, "-4"},
        {{"-j"}, l::missing_argument, 0, false, {}, "-j"},
        {{"--ffmpeg"}, l::missing_argument, 0, false, {}, "--ffmpeg"},
        {{"--ffmpeg=", "t.txt", "g.sfc"},
         l::missing_argument,
         0,
         false,
         {},
         "--ffmpeg"},
        {{"-x", "t.txt", "g.sfc"}, l::unknown_option, 0, false, {}, "-x"},
        {{"--jobs=4", "t.txt", "g.sfc"},
         l::unknown_option,
         0,
         false,
         {},
         "--jobs=4"},
        {{}, l::wrong_operands},
        {{"t.txt"}, l::wrong_operands},
        {{"t.txt", "g.sfc", "more"}, l::wrong_operands},
    };
    for (const command_case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const auto got = parsed(c.words);
        EXPECT_EQ(got.ending, c.ending);
        EXPECT_EQ(got.word, c.word);
        // A command line that is refused, or that asks for help or the version, promises nothing
        // about the remaining fields.
        if (c.ending != l::make)
            continue;
        EXPECT_EQ(got.jobs, c.jobs);
        EXPECT_EQ(got.quiet, c.quiet);
        EXPECT_EQ(got.ffmpeg, c.ffmpeg);
        EXPECT_EQ(got.track_list, c.list);
        EXPECT_EQ(got.rom, c.rom);
    }
}

// The pack's level and what is made again: --loudness in LUFS and
// --true-peak in dBTP, each with its unit or without, in their ranges;
// --force; none of them with --check.
TEST(ParsePackCommandLine, ReadsTheLevelOptions)
{
    using l = pack_command_line;
    // A value that starts with a dash is still the option's value, so "--loudness -20" is no
    // unknown option. A unit has to be the option's own: "-23.5LUFS" is read as -23.5, while
    // "-20dB" is refused whole.
    const struct {
        std::vector<const char *> words;
        l::ending_type ending;
        // An empty optional means that the option was not given, which a plain number could not
        // tell from a level that was asked for.
        std::optional<double> loudness{}, true_peak{};
        bool force = false;
        // The value as typed where it is out of range or no number; the option's name where its
        // argument is missing or where it can't go with --check.
        std::string_view word{};
    } cases[] = {
        {{"--loudness", "-20", "t.txt", "g.sfc"}, l::make, -20.0},
        {{"--loudness=-23.5LUFS", "t.txt", "g.sfc"}, l::make, -23.5},
        {{"t.txt", "g.sfc", "--loudness", "-16", "--true-peak=-2dBTP"},
         l::make,
         -16.0,
         -2.0},
        {{"--true-peak", "-0.5", "t.txt", "g.sfc"}, l::make, {}, -0.5},
        {{"--force", "t.txt", "g.sfc"}, l::make, {}, {}, true},
        {{"--loudness", "20", "t.txt", "g.sfc"},
         l::bad_loudness,
         {},
         {},
         false,
         "20"},
        {{"--loudness", "-71", "t.txt", "g.sfc"},
         l::bad_loudness,
         {},
         {},
         false,
         "-71"},
        {{"--loudness", "loud", "t.txt", "g.sfc"},
         l::bad_loudness,
         {},
         {},
         false,
         "loud"},
        {{"--loudness", "-", "t.txt", "g.sfc"},
         l::bad_loudness,
         {},
         {},
         false,
         "-"},
        {{"--loudness", "-20dB", "t.txt", "g.sfc"},
         l::bad_loudness,
         {},
         {},
         false,
         "-20dB"},
        {{"--true-peak", "1", "t.txt", "g.sfc"},
         l::bad_true_peak,
         {},
         {},
         false,
         "1"},
        {{"--true-peak", "-21", "t.txt", "g.sfc"},
         l::bad_true_peak,
         {},
         {},
         false,
         "-21"},
        {{"--loudness"}, l::missing_argument, {}, {}, false, "--loudness"},
        {{"--loudness=", "t.txt", "g.sfc"},
         l::missing_argument,
         {},
         {},
         false,
         "--loudness"},
        {{"--check", "--loudness", "-20", "g.sfc"},
         l::make_only,
         {},
         {},
         false,
         "--loudness"},
        {{"--check", "g.sfc", "--force"},
         l::make_only,
         {},
         {},
         false,
         "--force"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const auto got = parsed(c.words);
        EXPECT_EQ(got.ending, c.ending);
        EXPECT_EQ(got.word, c.word);
        if (c.ending != l::make)
            continue;
        // Exact comparison will do, since the levels in the table, such as -23.5 and -0.5, have
        // exact binary forms. An empty optional equals only another empty one, so a level that was
        // never asked for fails here.
        EXPECT_EQ(got.loudness, c.loudness);
        EXPECT_EQ(got.true_peak, c.true_peak);
        EXPECT_EQ(got.force, c.force);
        // Each row that ends in make names this list, so the table has no column for it.
        EXPECT_EQ(got.track_list, "t.txt");
    }
}

// With --check the operands change places: the ROM comes first and the list, which may be left
// out, second, where making a pack takes the list and then the ROM. Thus "--check g.sfc t.txt"
// gives the ROM g.sfc.
TEST(ParsePackCommandLine, TakesTheCheckAndItsOptions)
{
    using l = pack_command_line;
    // An empty list or report means that none was named. The word is the option at fault, such as
    // "--json" when it comes without --check.
    const struct {
        std::vector<const char *> words;
        l::ending_type ending;
        std::string_view rom{}, list{}, report{};
        bool json = false;
        std::string_view word{};
    } cases[] = {
        {{"--check", "g.sfc"}, l::check, "g.sfc"},
        {{"--check", "g.sfc", "t.txt"}, l::check, "g.sfc", "t.txt"},
        {{"--check", "--json", "g.sfc"}, l::check, "g.sfc", {}, {}, true},
        {{"--check", "--report", "p.html", "g.sfc"},
         l::check,
         "g.sfc",
         {},
         "p.html"},
        {{"--report=p.html", "--check", "-j2", "g.sfc"},
         l::check,
         "g.sfc",
         {},
         "p.html"},
        // Options after the names, as people type them.
        {{"--check", "g.sfc", "--json"}, l::check, "g.sfc", {}, {}, true},
        {{"g.sfc", "--check", "t.txt", "--report=p.html"},
         l::check,
         "g.sfc",
         "t.txt",
         "p.html"},
        {{"--check"}, l::wrong_operands},
        {{"--check", "g.sfc", "t.txt", "more"}, l::wrong_operands},
        {{"--check", "--report"},
         l::missing_argument,
         {},
         {},
         {},
         false,
         "--report"},
        {{"--json", "t.txt", "g.sfc"},
         l::check_only,
         {},
         {},
         {},
         false,
         "--json"},
        {{"--report", "p.html", "t.txt", "g.sfc"},
         l::check_only,
         {},
         {},
         {},
         false,
         "--report"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const auto got = parsed(c.words);
        EXPECT_EQ(got.ending, c.ending);
        EXPECT_EQ(got.word, c.word);
        // Rows that end otherwise leave the names and the json flag unstated, so only the ending
        // and the word count for them.
        if (c.ending != l::check)
            continue;
        EXPECT_EQ(got.rom, c.rom);
        EXPECT_EQ(got.track_list, c.list);
        EXPECT_EQ(got.report, c.report);
        EXPECT_EQ(got.json, c.json);
    }
}

TEST(PackPaths, PutThePackBesideTheRom)
{
    // Only the last extension is cut, so zelda.v1.1.sfc keeps its "v1.1". A dot in a folder's name
    // does not count, nor does one that starts the file's name: "/a.b/game" gives "game", and
    // ".hidden" stays whole.
    EXPECT_EQ(base_name_of("My Game (USA).sfc"), "My Game (USA)");
    EXPECT_EQ(base_name_of("roms/zelda.v1.1.sfc"), "zelda.v1.1");
    EXPECT_EQ(base_name_of("/a.b/game"), "game");
    EXPECT_EQ(base_name_of(".hidden"), ".hidden");
    // The folder keeps its closing slash and is empty for a bare name, so that in_folder can put
    // the two together with nothing between them.
    EXPECT_EQ(folder_of("roms/game.sfc"), "roms/");
    EXPECT_EQ(folder_of("/game.sfc"), "/");
    EXPECT_EQ(folder_of("game.sfc"), "");
    EXPECT_EQ(in_folder("music/", "a.flac"), "music/a.flac");
    EXPECT_EQ(in_folder("", "a.flac"), "a.flac");
    // A name from the root stands as it is, whatever the folder.
    EXPECT_EQ(in_folder("music/", "/abs/a.flac"), "/abs/a.flac");
    EXPECT_EQ(in_folder("music/", "-a.flac"), "music/-a.flac");
}

// On Windows, a name rooted without a drive is on the drive, or the
// share, of the folder it was named from: the list's, not the current
// one.
TEST(PackPaths, TakeARootedNameOnItsFoldersDrive)
{
    // Elsewhere a backslash is an ordinary character of a file's name, so none of these rows would
    // hold.
    if (!backslash_separates_folders)
        GTEST_SKIP() << "a Windows path";
    // What is kept of the folder is its root: "D:" from D:\lists\, or the server and share from
    // \\nas\music\lists\, so "\boss.flac" there becomes \\nas\music\boss.flac. A relative folder
    // has no root to give, and a name with a drive or a server of its own is left alone, even the
    // drive-relative C:x.flac.
    const struct {
        const char *folder, *name, *path;
    } cases[] = {
        {"D:\\lists\\", "\\music\\end.flac", "D:\\music\\end.flac"},
        {"D:\\", "/music/end.flac", "D:/music/end.flac"},
        {"\\\\?\\D:\\lists\\", "\\music\\end.flac",
         "\\\\?\\D:\\music\\end.flac"},
        {"\\\\nas\\music\\lists\\", "\\boss.flac", "\\\\nas\\music\\boss.flac"},
        {"\\\\nas\\music", "\\boss.flac", "\\\\nas\\music\\boss.flac"},
        {"lists\\", "\\music\\end.flac", "\\music\\end.flac"},
        {"", "\\music\\end.flac", "\\music\\end.flac"},
        {"D:\\lists\\", "\\\\nas\\x.flac", "\\\\nas\\x.flac"},
        {"D:\\lists\\", "C:\\x.flac", "C:\\x.flac"},
        {"D:\\lists\\", "C:x.flac", "C:x.flac"},
        {"D:\\lists\\", "x.flac", "D:\\lists\\x.flac"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(in_folder(c.folder, c.name), c.path);
    }
}

// A track's bytes and what must be found in them. The problems are bits that can stand together,
// as in a track of two stray bytes, which has both a partial frame and no samples.
struct shape_case {
    std::string bytes;
    std::uint64_t frames;
    // Compared only where the bytes count as a track; in the other rows the 0 is a filler.
    std::uint32_t loop_point;
    unsigned problems;
};

TEST(JudgeTrack, FindsWhatAPlayerWouldTripOver)
{
    const std::string head = std::string("MSU1");
    // Four bytes, the lowest first, so that le(1) is 01 00 00 00. With the four of the magic they
    // make the 8-byte header.
    auto le = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    // One frame is 4 bytes, a 16-bit sample for each of two channels; what the bytes hold does not
    // matter here.
    const std::string frame(4, 'x');
    // The frames are the whole fours after the header: 14 bytes give (14 - 8) / 4 = 1, and the 2
    // left over are a partial frame. A loop point has to be below the count, so 1 of 2 frames is
    // good and 2 of 2 is past the end. With no frames at all, a loop point of 0 is reported as
    // no_samples alone.
    const shape_case cases[] = {
        {head + le(0) + frame, 1, 0, 0},
        {head + le(1) + frame + frame, 2, 1, 0},
        {head + le(2) + frame + frame, 2, 2, loop_past_end},
        {head + le(0xFFFFFFFF) + frame, 1, 0xFFFFFFFF, loop_past_end},
        {head + le(0), 0, 0, no_samples},
        {head + le(0) + frame + "xy", 1, 0, partial_frame},
        {head + le(0) + "xy", 0, 0, partial_frame | no_samples},
        {"MSU2" + le(0) + frame, 0, 0, no_magic},
        // Too short to hold a loop point, whatever it starts with.
        {"MSU1", 0, 0, short_header},
        {"MSU1" + std::string(3, '\0'), 0, 0, short_header},
        {"MSU", 0, 0, no_magic},
        {"", 0, 0, no_magic},
    };
    for (const shape_case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        // The judge gets the first 8 bytes at most and the size of the whole. The minimum keeps
        // the count it is given within the bytes of a shorter case, such as the 3 of "MSU".
        const auto got = judge_track(
            reinterpret_cast<const unsigned char *>(c.bytes.data()),
            std::min<std::size_t>(c.bytes.size(), 8), c.bytes.size());
        EXPECT_EQ(got.frames, c.frames);
        EXPECT_EQ(got.problems, c.problems);
        if (!(c.problems & not_a_track)) {
            EXPECT_EQ(got.loop_point, c.loop_point);
        }
    }
    // Past 4 GiB, where bsnes's 32-bit offset stops; up to it, a track.
    const std::string header = head + le(0);
    // The sizes below are only claimed: the judge is told that 8 bytes are at hand, so no file of
    // 4 GiB is needed.
    const auto *bytes = reinterpret_cast<const unsigned char *>(header.data());
    // The largest size below 4 GiB that holds whole frames: less the header it is a multiple of 4,
    // so no partial frame hides the answer.
    EXPECT_EQ(judge_track(bytes, 8, 0xFFFFFFFCull).problems, 0u);
    // This size too leaves whole frames after the header, so past_4_gib must be the only bit set.
    EXPECT_EQ(judge_track(bytes, 8, 0x100000000ull).problems, past_4_gib);
}

// The progress line over the last: by an escape where the terminal takes
// escapes, else by blanks over what is left of a longer line, so that an
// old Windows console shows no "\033[K" of its own.
TEST(PackTexts, DrawTheProgressLineOverTheLast)
{
    // By blanks, a line of 6 over one of 9 gets 3 blanks after it, and one of 8 over one of 6 gets
    // none. By escape the old width makes no difference, as the terminal clears the rest of the
    // line itself.
    const struct {
        redraw how;
        std::size_t width_before;
        const char *line;
        std::string drawn, clear;
    } cases[] = {
        {redraw::by_escape, 0, "1 of 3", "\r\033[K1 of 3", "\r\033[K"},
        {redraw::by_escape, 20, "1 of 3", "\r\033[K1 of 3", "\r\033[K"},
        {redraw::by_blanks, 0, "1 of 3", "\r1 of 3", "\r      \r"},
        {redraw::by_blanks, 9, "1 of 3", "\r1 of 3   ", "\r      \r"},
        {redraw::by_blanks, 6, "10 of 30", "\r10 of 30", "\r        \r"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Passed in as the width of the line before, and set by drawn_over to that of the new one,
        // so it can't be shared between the cases.
        std::size_t width = c.width_before;
        EXPECT_EQ(drawn_over(c.line, width, c.how), c.drawn);
        // The padding is not counted: it leaves nothing visible behind, so the next line need not
        // cover it.
        EXPECT_EQ(width, std::string_view(c.line).size());
        // This depends on the width that drawn_over has just set: after "1 of 3" over a line of 9,
        // clearing takes 6 blanks, not 9.
        EXPECT_EQ(cleared(width, c.how), c.clear);
        if (c.how == redraw::by_blanks) {
            EXPECT_EQ(c.drawn.find('\033'), std::string::npos);
        }
    }
}

TEST(PackTexts, ShowTimesAsMinutesSecondsAndMilliseconds)
{
    // Times are given in frames at 44100 a second: 2756250 / 44100 is 62.5 s, shown as 1:02.500.
    EXPECT_EQ(time_of(0), "0:00.000");
    EXPECT_EQ(time_of(551250), "0:12.500");
    EXPECT_EQ(time_of(2756250), "1:02.500");
    // These two lie either side of half a millisecond, so they tell rounding to the nearest from
    // cutting off, which would show 0:00.000 for both.
    EXPECT_EQ(time_of(22), "0:00.000"); // 0.499 ms
    EXPECT_EQ(time_of(23), "0:00.001"); // 0.522 ms
    // There is no field for hours: the minutes run on past 59.
    EXPECT_EQ(time_of(44100 * 3600), "60:00.000");
}

TEST(PackTexts, ReadTheLengthFfmpegSaysItsInputDeclares)
{
    // The fraction is in hundredths of a second, so 1 min 2.50 s is 62500 ms, and the .01 below
    // adds 10 ms to an hour.
    EXPECT_EQ(declared_length_ms("[info]   Duration: 00:01:02.50, start: 0"),
              62500u);
    EXPECT_EQ(declared_length_ms("Duration: 01:00:00.01"), 3600010u);
    // A length that the decoder does not know is no length, which callers can tell from a length
    // of 0.
    EXPECT_EQ(declared_length_ms("Duration: N/A, bitrate: N/A"), std::nullopt);
    EXPECT_EQ(declared_length_ms("no length here"), std::nullopt);
}

// ffmpeg's own lines, among the lines that a tag's value runs on to.
TEST(PackTexts, ReadOnlyTheDecodersOwnLines)
{
    // The second case has four lengths that are not the decoder's own, inside a tag's value, on
    // lines it runs on to, or as a tag named Duration; only the 10 s of the last line counts. In
    // the third the fatal line replaces the error before it, and its level in brackets is cut from
    // the reason.
    const struct {
        const char *name;
        std::vector<std::string_view> lines;
        std::optional<std::uint64_t> declared_ms;
        std::string reason;
    } cases[] = {
        {"a length and no error",
         {"[info] Input #0, flac, from 'file:a.flac':",
          "[info]   Duration: 00:01:02.50, start: 0.000000"},
         62500,
         ""},
        {"a tag that says a length and an error",
         {"[info]   Metadata:",
          "[info]     lyrics          : Duration: 00:00:01.00 [error] no",
          "                    : Duration: 00:00:02.00",
          "                    : [error] not ffmpeg's",
          "[info]     Duration        : 00:00:03.00",
          "[info]   Duration: 00:00:10.00, start: 0.000000"},
         10000,
         ""},
        {"the last error, without its tags",
         {"[flac @ 0x55d856764780] [warning] Format flac detected only",
          "[flac @ 0x55d856764780] [error] decoding failed",
          "[fatal] file:a.flac: Invalid data found when processing input",
          "                    : [error] a tag's words"},
         std::nullopt,
         "file:a.flac: Invalid data found when processing input"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The words gather over the lines of one run, so each case starts with an object of its
        // own.
        decoder_words words;
        for (const std::string_view line : c.lines)
            words.take(line);
        EXPECT_EQ(words.declared_ms, c.declared_ms);
        EXPECT_EQ(words.reason, c.reason);
    }
}

// The loop a source holds of its own, as ffmpeg shows its tags: in
// frames of the first audio stream's rate, LOOPSTART with LOOPLENGTH or
// with LOOPEND, the first frame after the loop; lines that only look like
// tags are none.
TEST(DecoderWords, ReadTheLoopASourceHoldsOfItsOwn)
{
    // The length is added to the start: 48000 + 96000 puts the end at 144000, at the stream's
    // 48000 Hz.
    const std::vector<std::string_view> ogg = {
        "[info] Input #0, ogg, from 'file:t.ogg':",
        "[info]   Stream #0:0: Audio: vorbis, 48000 Hz, stereo, fltp",
        "[info]     Metadata:", "[info]       LOOPSTART       : 48000",
        "[info]       LOOPLENGTH      : 96000"};
    // The tags come before the stream that gives their rate, so the loop can't be settled while
    // they are read. Of the two streams the first counts, which makes the rate 44100 and not
    // 22050.
    const std::vector<std::string_view> mp3 = {
        "[info]     LOOPSTART       : 441",
        "[info]     LOOPEND         : 88200",
        "[info]   Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp",
        "[info]   Stream #0:1: Audio: mp3, 22050 Hz, mono"};
    const std::vector<std::string_view> none = {
        "[info]   Stream #0:0: Audio: flac, 44100 Hz, stereo, s16",
        "[info]       LOOPSTART       : 12 frames", // no number
        "    LOOPLENGTH : 96000",                   // a tag's words
        "[info]       lyrics          : LOOPSTART : 5"};
    // The end of 400 lies before the start of 500, so both tags are dropped, though each is a good
    // number by itself.
    const std::vector<std::string_view> backwards = {
        "[info]   Stream #0:0: Audio: flac, 44100 Hz, stereo, s16",
        "[info]       LOOPSTART       : 500", "[info]       LOOPEND : 400"};
    const struct {
        const char *name;
        const std::vector<std::string_view> &lines;
        std::optional<source_loop> loop;
    } cases[] = {
        {"start and length", ogg, source_loop{48000, 144000, 48000}},
        {"start and end", mp3, source_loop{441, 88200, 44100}},
        {"none", none, std::nullopt},
        {"an end before the start", backwards, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decoder_words words;
        for (const std::string_view line : c.lines)
            words.take(line);
        // Asked for after the last line, as the start, the end and the rate may come in any order.
        const auto loop = words.loop();
        // An assertion that stops the test, since the lines below read c.loop without asking
        // whether it is set.
        ASSERT_EQ(loop.has_value(), c.loop.has_value());
        if (!loop)
            continue;
        EXPECT_EQ(loop->start, c.loop->start);
        EXPECT_EQ(loop->end, c.loop->end);
        EXPECT_EQ(loop->rate, c.loop->rate);
    }
}

#ifndef _WIN32
// Workers start decoders while others make files: every descriptor that
// the pack makes is closed in a child, as soon as it is made.
TEST(Descriptors, NoneIsInheritedByAChild)
{
    // The object owns the descriptor and the table below borrows its number, so both objects have
    // to live until the loop is done.
    auto temporary = open_temporary(::testing::TempDir().c_str());
    ASSERT_TRUE(temporary);
    // Close-on-exec belongs to the descriptor, not to the open file, and a plain dup leaves it
    // off; the duplicate is therefore tested apart from the file it came from.
    auto second = duplicate(temporary.value().get(), "temporary");
    ASSERT_TRUE(second);
    const struct {
        const char *name;
        int fd;
    } made[] = {{"a temporary file", temporary.value().get()},
                {"a duplicate", second.value().get()}};
    for (const auto &m : made) {
        SCOPED_TRACE(m.name);
        EXPECT_NE(::fcntl(m.fd, F_GETFD) & FD_CLOEXEC, 0);
    }
}
#endif

} // namespace
