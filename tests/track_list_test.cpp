// The track list and its loop points, read from text made here.
#include "pack/track_list.hpp"

#include <gtest/gtest.h>

namespace {

// One text and its expected outcome, either a frame count or the problem it is refused for. Rows
// with a problem give 0 frames, which is not compared.
struct loop_case {
    const char *text;
    std::uint32_t frames; // when taken
    // Its presence marks a refusal, whatever its value; {} means that the text must be taken.
    std::optional<loop_problem> refused;
};

// The accepted and the refused rows together mark the borders of the syntax. Nine decimals in a
// time are taken and ten refused, and the parts after a colon need two digits and a value below
// 60, so 1:02 is read while 1:2.5 and 1:60 are not.
TEST(ReadLoopPoint, TakesEachFormAndNamesEachTypo)
{
    // Times count 44100 frames a second: 12.5s is 551250, and 1:02:03.25 is 3723.25 seconds, so
    // 164195325. A count at another rate is rescaled: 612000@48000 is 612000 * 44100 / 48000 =
    // 562275. The result must fit 32 bits, whose highest value is 4294967295; 97392s would be
    // 4294987200 frames and is too large.
    const loop_case cases[] = {
        {"0", 0, {}},
        {"551250", 551250, {}},
        {"0551250", 551250, {}}, // decimal, not octal
        {"4294967295", 4294967295u, {}},
        {"000000000000551250", 551250, {}},
        {"12.5s", 551250, {}},
        {"12s", 529200, {}},
        {"0.00001s", 0, {}},     // 0.441 frames
        {"0.00002s", 1, {}},     // 0.882 frames, rounded
        {"0.000011338s", 1, {}}, // half a frame, rounded up
        {"1:02.5", 2756250, {}},
        {"1:02", 2734200, {}},
        {"1:02:03.25", 164195325, {}},
        {"612000@48000", 562275, {}},
        {"1@88200", 1, {}}, // half a frame, rounded up
        {"96000@96000", 44100, {}},
        {"12.5", 0, loop_problem::needs_unit},
        {"12.", 0, loop_problem::needs_unit},
        {"551,250", 0, loop_problem::has_separator},
        {"551_250", 0, loop_problem::has_separator},
        {"551'250", 0, loop_problem::has_separator},
        {"-44100", 0, loop_problem::has_sign},
        {"+44100", 0, loop_problem::has_sign},
        {"-12.5s", 0, loop_problem::has_sign},
        {"4294967296", 0, loop_problem::too_large},
        {"99999999999999999999", 0, loop_problem::too_large},
        {"97392s", 0, loop_problem::too_large},
        {"612000@0", 0, loop_problem::no_rate},
        {"", 0, loop_problem::not_a_loop_point},
        {"0x10", 0, loop_problem::not_a_loop_point},
        {"12.5S", 0, loop_problem::not_a_loop_point},
        {"1:2.5", 0, loop_problem::not_a_loop_point},
        {"1:60", 0, loop_problem::not_a_loop_point},
        {"1:60:00", 0, loop_problem::not_a_loop_point},
        {"1:02.5s", 0, loop_problem::not_a_loop_point},
        {"1.0000000001s", 0, loop_problem::not_a_loop_point},
        {"@48000", 0, loop_problem::not_a_loop_point},
        {"612000@", 0, loop_problem::not_a_loop_point},
        {"1e5", 0, loop_problem::not_a_loop_point},
        {"end", 0, loop_problem::not_a_loop_point},
    };
    for (const loop_case &c : cases) {
        // The rows share the same assertions, so a failure needs the text to tell which row it
        // came from.
        SCOPED_TRACE(c.text);
        const auto got = read_loop_point(c.text);
        if (c.refused) {
            // ASSERT leaves the test at once, so error() is not asked of a result that holds a
            // value. The rows after a failed one are then not run.
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), *c.refused);
        } else {
            ASSERT_TRUE(got);
            EXPECT_EQ(got.value(), c.frames);
        }
    }
}

// A line as read: number, source, loop and intro ("" for none).
struct read_track {
    unsigned line;
    unsigned number;
    std::string source;
    // In frames from the start of the source, even when the track starts later: 2s with start=1s
    // stays 88200 and does not become 44100. A track that plays once has 0 here.
    std::uint32_t loop;
    // An empty string can stand for no intro because an intro written as empty quotes is refused
    // with empty_name, and so never gets into a track.
    std::string intro;
    // This default and the next are what a plain line means, so a row spells them out only when it
    // tests something else or needs the fields behind them.
    playing plays = playing::loops;
    loop_choice choice = loop_choice::as_written;
    // In frames of the source. Empty means that the line has no such option, which differs from a
    // value of 0.
    std::optional<std::uint32_t> start{}, end{};
};

struct list_case {
    const char *name;
    std::string text;
    std::vector<read_track> tracks;
};

// These texts must parse without any error, and their tracks must come in the order of their lines
// with each field as listed.
TEST(ParseTrackList, ReadsEveryFormOfALine)
{
    // Quotes keep blanks, # and = as part of a name, and let an intro be called s or 5, which
    // would otherwise look like the rest of a loop point. Inside them a backslash changes nothing
    // but a quote right after it, so Windows paths keep theirs, even the two that begin a network
    // path. Outside quotes, # begins a comment only where a field would begin: track#1.ogg stays
    // whole.
    const list_case cases[] = {
        {"plain", "1 title.flac 0\n", {{1, 1, "title.flac", 0, ""}}},
        {"intro",
         "2 loop.mp3 551250 intro.mp3\n",
         {{1, 2, "loop.mp3", 551250, "intro.mp3"}}},
        {"no final newline",
         "1 a.flac 0\n2 b.flac 0",
         {{1, 1, "a.flac", 0, ""}, {2, 2, "b.flac", 0, ""}}},
        {"byte order mark",
         "\xEF\xBB\xBF"
         "1 a.flac 0\n",
         {{1, 1, "a.flac", 0, ""}}},
        {"CR LF",
         "1 a.flac 0\r\n2 b.flac 0 i.flac\r\n",
         {{1, 1, "a.flac", 0, ""}, {2, 2, "b.flac", 0, "i.flac"}}},
        {"blank lines and comments",
         "# Ganon's tower\n\n   \n\t# it's a trap\n3 a.flac 0\n",
         {{5, 3, "a.flac", 0, ""}}},
        {"a trailing comment is no intro",
         "1 a.flac 0 # the title\n",
         {{1, 1, "a.flac", 0, ""}}},
        {"a comment right after the loop",
         "1 a.flac 0\t#x\n",
         {{1, 1, "a.flac", 0, ""}}},
        {"# inside a name",
         "1 track#1.ogg 0\n",
         {{1, 1, "track#1.ogg", 0, ""}}},
        {"tabs and runs of blanks",
         "\t7 \t a.flac\t\t12s  \n",
         {{1, 7, "a.flac", 529200, ""}}},
        {"leading zeros", "001 a.flac 0\n", {{1, 1, "a.flac", 0, ""}}},
        {"track 0 and the highest",
         "0 a.flac 0\n65535 b.flac 0\n",
         {{1, 0, "a.flac", 0, ""}, {2, 65535, "b.flac", 0, ""}}},
        {"quotes",
         "1 \"My Song #1.flac\" 0 \"the \\\"intro\\\".flac\"\n",
         {{1, 1, "My Song #1.flac", 0, "the \"intro\".flac"}}},
        {"a path in quotes, as Windows copies one",
         "1 \"..\\..\\Music\\mq src\\title screen.flac\" 0\n",
         {{1, 1, "..\\..\\Music\\mq src\\title screen.flac", 0, ""}}},
        {"a network path and a long one in quotes",
         "1 \"\\\\nas\\music\\a b.flac\" 0 \"\\\\?\\C:\\i n.flac\"\n",
         {{1, 1, "\\\\nas\\music\\a b.flac", 0, "\\\\?\\C:\\i n.flac"}}},
        {"a backslash before a quote is a quote",
         "1 \"a \\\"b\\\" \\c.flac\" 0\n",
         {{1, 1, "a \"b\" \\c.flac", 0, ""}}},
        {"a backslash outside quotes",
         "1 C:\\Music\\a.flac 0\n",
         {{1, 1, "C:\\Music\\a.flac", 0, ""}}},
        {"apostrophes and shell words",
         "1 it's_$(a)`b`.ogg 0\n",
         {{1, 1, "it's_$(a)`b`.ogg", 0, ""}}},
        {"a quoted number and loop",
         "\"4\" a.flac \"12.5s\"\n",
         {{1, 4, "a.flac", 551250, ""}}},
        {"UTF-8", "1 ボス戦.flac 0\n", {{1, 1, "ボス戦.flac", 0, ""}}},
        {"a loop point to look for near a time or a frame",
         "1 a.flac ~1:04.2\n2 b.flac ~551250\n",
         {{1, 1, "a.flac", 2831220, "", playing::loops, loop_choice::nearby},
          {2, 2, "b.flac", 551250, "", playing::loops, loop_choice::nearby}}},
        {"where the track starts and ends in the source",
         "1 a.flac 2s start=1s end=5s\n2 b.flac 1:00 i.flac end=1:30\n",
         {{1, 1, "a.flac", 88200, "", playing::loops, loop_choice::as_written,
           44100, 220500},
          {2, 2, "b.flac", 2646000, "i.flac", playing::loops,
           loop_choice::as_written, std::nullopt, 3969000}}},
        {"an intro named as a unit or a number, quoted",
         "1 a.flac 0 \"s\"\n2 a.flac 0 \"5\"\n",
         {{1, 1, "a.flac", 0, "s"}, {2, 2, "a.flac", 0, "5"}}},
        {"an intro whose name holds =, quoted",
         "1 a.flac 0 \"x=y.flac\"\n",
         {{1, 1, "a.flac", 0, "x=y.flac"}}},
        {"a track that plays once",
         "1 fanfare.ogg once\n2 \"once\" 0 once.flac\n",
         {{1, 1, "fanfare.ogg", 0, "", playing::once},
          {2, 2, "once", 0, "once.flac"}}},
        {"empty", "", {}},
    };
    for (const list_case &c : cases) {
        // The name is used here rather than the text, which may run over several lines.
        SCOPED_TRACE(c.name);
        const track_list list = parse_track_list(c.text);
        EXPECT_TRUE(list.errors.empty());
        // The loop below indexes both lists by the same number, so it must not start when their
        // lengths differ.
        ASSERT_EQ(list.tracks.size(), c.tracks.size());
        for (std::size_t i = 0; i < c.tracks.size(); ++i) {
            const track_entry &got = list.tracks[i];
            const read_track &want = c.tracks[i];
            EXPECT_EQ(got.line, want.line);
            EXPECT_EQ(got.number, want.number);
            EXPECT_EQ(got.source.text, want.source);
            EXPECT_EQ(got.loop, want.loop);
            EXPECT_EQ(got.intro ? got.intro->text : "", want.intro);
            EXPECT_EQ(got.plays, want.plays);
            EXPECT_EQ(got.choice, want.choice);
            // Two optionals are equal when both are empty or both hold the same value, so an
            // option the line doesn't have must stay unset.
            EXPECT_EQ(got.start, want.start);
            EXPECT_EQ(got.end, want.end);
        }
    }
}

// gain=, fade-in= and fade-out=, in any order after the loop and the
// intro, among start= and end=.
TEST(ParseTrackList, ReadsTheLevelOfEachTrack)
{
    // Members left out of a row are empty, and the entry's must be too. In the last row the track
    // runs from 1s to 5s, and fades of 3s and 1s fill those 4 seconds exactly, which is still
    // allowed.
    const struct {
        const char *text;
        // Compared without a tolerance, which works since values such as 1.5 and 0.25 have exact
        // binary forms. The -60 here is taken, while the error cases refuse -61.
        std::optional<double> gain{};
        // In frames, read like loop points: 0.5s is 22050, and a bare 441 is a frame count
        // already.
        std::optional<std::uint32_t> fade_in{}, fade_out{};
    } cases[] = {
        {"1 a.flac 0 gain=-6dB\n", -6.0},
        {"1 a.flac 0 gain=+1.5dB\n", 1.5},
        {"1 a.flac 0 gain=0.25db\n", 0.25},
        {"1 a.flac 0 gain=-60DB\n", -60.0},
        {"1 a.flac 0 fade-in=0.5s fade-out=1:02\n", {}, 22050, 2734200},
        {"1 a.flac 2s i.flac fade-out=10s start=1s gain=-3dB end=1:00\n",
         -3.0,
         {},
         441000},
        {"1 a.flac once fade-in=441\n", {}, 441},
        {"1 a.flac 2s start=1s end=5s fade-in=3s fade-out=1s\n",
         {},
         132300,
         44100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const track_list list = parse_track_list(c.text);
        // This and the next check must hold before tracks[0] is read.
        ASSERT_TRUE(list.errors.empty());
        ASSERT_EQ(list.tracks.size(), 1u);
        EXPECT_EQ(list.tracks[0].gain_db, c.gain);
        EXPECT_EQ(list.tracks[0].fade_in, c.fade_in);
        EXPECT_EQ(list.tracks[0].fade_out, c.fade_out);
    }
}

struct error_case {
    std::string text;
    // Both count from 1, and columns count characters rather than bytes: ボ takes three bytes but
    // one column, so the bad byte after it is in column 4. A byte order mark takes no column.
    unsigned line, column;
    list_problem problem;
    // The text at fault as written, such as 03 for a second track 3. An unknown or repeated option
    // gives its name alone, and one with an unreadable value the whole of it, as in end=12.5. It
    // is empty where the problem quotes nothing, and for a number written as empty quotes.
    std::string field;
};

// Each text must give exactly one error, so a mistake must not set off others further along the
// line: in "1 my song.flac 0", song.flac is taken for the loop and refused, and the 0 left over
// goes unreported.
TEST(ParseTrackList, NamesTheLineAndColumnOfEachError)
{
    // A missing field is placed just past the end of the line: column 9 after the 8 characters of
    // "1 a.flac". When fields contradict each other, the column is that of the loop if it lies
    // outside start and end, of end= if it comes before start=, and of fade-out= if the fades are
    // too long, as 3s and 1.5s are in a track of 4 seconds. A loop equal to the end is refused
    // too. A backslash before the closing quote makes that quote part of the name, which leaves
    // the field unclosed.
    const error_case cases[] = {
        {"1 a.flac 12.5\n", 1, 10, list_problem::bad_loop, "12.5"},
        {"1 a.flac 551,250\n", 1, 10, list_problem::bad_loop, "551,250"},
        {"1 a.flac -44100\n", 1, 10, list_problem::bad_loop, "-44100"},
        {"abc a.flac 0\n", 1, 1, list_problem::bad_number, "abc"},
        {"-1 a.flac 0\n", 1, 1, list_problem::bad_number, "-1"},
        {"65536 a.flac 0\n", 1, 1, list_problem::number_too_large, "65536"},
        {"\"\" a.flac 0\n", 1, 1, list_problem::bad_number, ""},
        {"1\n", 1, 2, list_problem::no_source, ""},
        {"1 a.flac\n", 1, 9, list_problem::no_loop, ""},
        {"1 a.flac 0 # comment\n2 b.flac\n", 2, 9, list_problem::no_loop, ""},
        {"1 my song.flac 0\n", 1, 6, list_problem::bad_loop, "song.flac"},
        {"1 a.flac 0 i.flac extra\n", 1, 19, list_problem::too_many_fields,
         "extra"},
        {"1 \"a.flac 0\n", 1, 3, list_problem::unclosed_quote, ""},
        {"1 a\"b.flac 0\n", 1, 4, list_problem::quote_inside_field, ""},
        {"1 \"a\"b.flac 0\n", 1, 6, list_problem::text_after_quote, ""},
        {"1 \"C:\\Music\\\" 0\n", 1, 3, list_problem::unclosed_quote, ""},
        {"1 \"\" 0\n", 1, 3, list_problem::empty_name, ""},
        {"1 a.flac 0 \"\"\n", 1, 12, list_problem::empty_name, ""},
        {"1 caf\xE9.flac 0\n", 1, 6, list_problem::not_utf8, ""},
        {"1 ボ\xFF.flac 0\n", 1, 4, list_problem::not_utf8, ""},
        {"1 a\x1b[2J.flac 0\n", 1, 4, list_problem::control_character, ""},
        {"\xEF\xBB\xBF"
         "x a.flac 0\n",
         1, 1, list_problem::bad_number, "x"},
        {"\n\n1 a.flac 0\n\n1 b.flac 0\n", 5, 1, list_problem::duplicate_number,
         "1"},
        {"3 a.flac 0\r\n03 b.flac 0\r\n", 2, 1, list_problem::duplicate_number,
         "03"},
        // The options after LOOP and INTRO.
        {"1 a.flac 0 fade=1s\n", 1, 12, list_problem::unknown_option, "fade"},
        {"1 a.flac 0 end=12.5\n", 1, 12, list_problem::bad_option, "end=12.5"},
        {"1 a.flac 0 end=\n", 1, 12, list_problem::bad_option, "end="},
        {"1 a.flac 0 end=1s end=2s\n", 1, 19, list_problem::option_twice,
         "end"},
        {"1 a.flac 2s start=5s end=1s\n", 1, 22, list_problem::start_after_end,
         ""},
        {"1 a.flac 0 start=1s\n", 1, 10, list_problem::loop_before_start, "0"},
        {"1 a.flac 5s end=5s\n", 1, 10, list_problem::loop_after_end, "5s"},
        {"1 a.flac 0 end=5s b.flac\n", 1, 19, list_problem::too_many_fields,
         "b.flac"},
        {"1 a.flac 0 i.flac c.flac\n", 1, 19, list_problem::too_many_fields,
         "c.flac"},
        {"1 a.flac 0 gain=-6\n", 1, 12, list_problem::bad_gain, "gain=-6"},
        {"1 a.flac 0 gain=loud\n", 1, 12, list_problem::bad_gain, "gain=loud"},
        {"1 a.flac 0 gain=-61dB\n", 1, 12, list_problem::bad_gain,
         "gain=-61dB"},
        {"1 a.flac 0 gain=dB\n", 1, 12, list_problem::bad_gain, "gain=dB"},
        {"1 a.flac 0 gain=1..5dB\n", 1, 12, list_problem::bad_gain,
         "gain=1..5dB"},
        {"1 a.flac 0 gain=1dB gain=2dB\n", 1, 21, list_problem::option_twice,
         "gain"},
        {"1 a.flac 0 fade-in=2.5\n", 1, 12, list_problem::bad_option,
         "fade-in=2.5"},
        {"1 a.flac 0 fade-out=1s fade-out=2s\n", 1, 24,
         list_problem::option_twice, "fade-out"},
        {"1 a.flac 0 fade-ou=1s\n", 1, 12, list_problem::unknown_option,
         "fade-ou"},
        {"1 a.flac 2s start=1s end=5s fade-in=3s fade-out=1.5s\n", 1, 40,
         list_problem::fade_too_long, ""},
        {"1 a.flac 0 end=1s fade-out=2s\n", 1, 19, list_problem::fade_too_long,
         ""},
        // A loop point written with a blank.
        {"1 a.flac 8 s\n", 1, 12, list_problem::intro_like_a_loop, "s"},
        {"1 a.flac 551 250\n", 1, 14, list_problem::intro_like_a_loop, "250"},
    };
    for (const error_case &c : cases) {
        SCOPED_TRACE(c.text);
        const track_list list = parse_track_list(c.text);
        // Makes sure that errors[0] exists, and that no second error came with it.
        ASSERT_EQ(list.errors.size(), 1u);
        const list_error &got = list.errors[0];
        EXPECT_EQ(got.line, c.line);
        EXPECT_EQ(got.column, c.column);
        EXPECT_EQ(got.problem, c.problem);
        EXPECT_EQ(got.field, c.field);
    }
}

// A bad line must neither end the reading nor take its neighbours with it, so that one run can
// report all the mistakes in a list.
TEST(ParseTrackList, ReportsEveryBadLineAndKeepsTheGoodOnes)
{
    const track_list list = parse_track_list("1 a.flac 0\n"
                                             "2 b.flac 12.5\n"
                                             "3 c.flac 0\n"
                                             "1 d.flac 0\n"
                                             "x e.flac 0\n");
    ASSERT_EQ(list.errors.size(), 3u);
    EXPECT_EQ(list.errors[0].line, 2u);
    EXPECT_EQ(list.errors[1].line, 4u);
    // A repeated number also tells the line that used it first.
    EXPECT_EQ(list.errors[1].other_line, 1u);
    EXPECT_EQ(list.errors[2].line, 5u);
    ASSERT_EQ(list.tracks.size(), 2u);
    EXPECT_EQ(list.tracks[1].source.text, "c.flac");
}

} // namespace
