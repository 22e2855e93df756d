#include "cli/command_line.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "cli/inputs.hpp"
#include "tests/support/describe.hpp"

namespace {

// Reads `args` and renders what the command line holds as "o=out l=5 |
// operands | ending": the options in order, the words after them, then
// how the reading ended, with the letter of an error.
std::string parse(std::vector<const char *> args)
{
    args.insert(args.begin(), "zavrick");
    const command_line line =
        parse_command_line(static_cast<int>(args.size()), args.data());
    std::string text;
    for (const scanned_option &option : line.options)
        text += std::string(1, option.letter) + "=" + option.argument + " ";
    text += "|";
    for (const char *word : line.operands)
        text += std::string(" ") + word;
    const char *const endings[] = {"convert", "help",     "unknown",
                                   "missing", "too many", "no room"};
    text += std::string(" | ") + endings[line.ending];
    if (line.ending == command_line::unknown_option ||
        line.ending == command_line::missing_argument)
        text += std::string(" -") + line.letter;
    return text;
}

TEST(ParseCommandLine, KeepsTheOptionsTheOperandsAndTheFirstError)
{
    const struct {
        std::vector<const char *> args;
        const char *expected;
    } cases[] = {
        {{"in.wav"}, "| in.wav | convert"},
        {{}, "| | help"},
        {{"-o", "out.pcm"}, "o=out.pcm | | help"},
        {{"-o", "a", "-l", "5", "-i", "b", "-o", "c", "in.wav"},
         "o=a l=5 i=b o=c | in.wav | convert"},
        // -h ends the reading; what it read before stays.
        {{"-o", "a", "-h", "-i", "b", "in.wav"}, "o=a | -i b in.wav | help"},
        // The first error ends it too, with its letter; the words it left
        // follow.
        {{"-o", "a", "-x", "-i", "b"}, "o=a | -i b | unknown -x"},
        {{"-l", "5", "-o"}, "l=5 | | missing -o"},
        {{"-hx"}, "| | help"},
        {{"--help"}, "| | unknown --"},
        {{"a.wav", "b.wav"}, "| a.wav b.wav | too many"},
        {{"in.wav", "-o", "out"}, "| in.wav -o out | too many"},
        {{"--", "-in.wav"}, "| -in.wav | convert"},
        {{"-", "-o"}, "| - -o | too many"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse(c.args), c.expected) << describe(c.args);
}

TEST(ParseCommandLine, TakesAnyNumberOfOptions)
{
    std::vector<std::string> words;
    for (int i = 0; i < 5000; ++i)
        words.insert(words.end(), {"-o", "out" + std::to_string(i)});
    std::vector<const char *> args{"zavrick"};
    for (const std::string &word : words)
        args.push_back(word.c_str());
    args.push_back("in.wav");
    const command_line line =
        parse_command_line(static_cast<int>(args.size()), args.data());
    ASSERT_EQ(line.ending, command_line::convert);
    ASSERT_EQ(line.options.size(), 5000u);
    EXPECT_STREQ(line.options[4999].argument, "out4999");
    EXPECT_STREQ(line.operands[0], "in.wav");
}

// Another mount of the same folder (an overlay, a FUSE passthrough) shows
// a regular file under another device, with its index, size and time.
TEST(InputThatIs, JudgesByIdentityOnAnyMount)
{
    using mark = file_id::content_mark;
    const file_id song{1, 10, mark{4044, 77}};
    const input_identity inputs[] = {{"intro.wav", file_id{1, 11, mark{44, 5}}},
                                     {"no identity", std::nullopt},
                                     {"song.wav", song},
                                     {"device", file_id{~0ull, 20}}};
    const struct {
        const char *name;
        std::optional<file_id> output;
        const char *expected;
    } cases[] = {
        {"the same file", song, "song.wav"},
        {"another input", file_id{1, 11, mark{44, 5}}, "intro.wav"},
        {"through another mount", file_id{2, 10, mark{4044, 77}}, "song.wav"},
        {"another mount, changed since", file_id{2, 10, mark{4044, 78}},
         nullptr},
        {"another mount, another size", file_id{2, 10, mark{4048, 77}},
         nullptr},
        {"another file with that index", file_id{2, 10}, nullptr},
        {"the same device", file_id{~0ull, 20}, "device"},
        {"no identity", std::nullopt, nullptr},
    };
    for (const auto &c : cases) {
        const char *got = input_that_is(c.output, inputs);
        EXPECT_STREQ(got ? got : "none", c.expected ? c.expected : "none")
            << c.name;
    }
}

// Standard input whose identity could not be taken may be any file, one
// with no identity of its own included.
TEST(InputThatIs, AnInputOfUnknownIdentityIsEveryFile)
{
    using mark = file_id::content_mark;
    const file_id song{1, 10, mark{4044, 77}};
    const input_identity inputs[] = {{"song.wav", song},
                                     {.name = "stdin", .unknown = true}};
    const std::optional<file_id> outputs[] = {
        file_id{3, 30}, file_id{1, 11, mark{4044, 77}}, std::nullopt};
    for (const auto &output : outputs)
        EXPECT_STREQ(input_that_is(output, inputs), "stdin");
}

// A view that shows a file under an identity of its own (mergerfs, a FUSE
// file system without use_ino, an overlay with xino) is known by what the
// file holds; it is read only when neither file is empty.
TEST(InputThatIs, ComparesWhatTheFilesHoldWhereIdentityFails)
{
    using mark = file_id::content_mark;
    const file_id song{1, 10, mark{4044, 77}};
    const input_identity inputs[] = {{"song.wav", song, false, 3},
                                     {"pipe", file_id{4, 12}, false, 4}};
    const struct {
        const char *name;
        std::optional<file_id> output;
        bool same_ends; // what a comparison would find
        const char *expected;
        std::uint64_t compared_size; // 0: not compared at all
    } cases[] = {
        {"another view, the same bytes", file_id{2, 99, mark{4044, 5}}, true,
         "song.wav", 4044},
        {"another view, other bytes", file_id{2, 99, mark{4044, 5}}, false,
         nullptr, 4044},
        // A view may show a size it cached before the file was rewritten.
        {"a size from before", file_id{2, 99, mark{3000, 70}}, true, "song.wav",
         3000},
        {"a larger size", file_id{2, 10, mark{9000, 70}}, false, nullptr, 4044},
        {"both empty", file_id{2, 99, mark{0, 77}}, true, nullptr, 0},
        {"the index, empty", file_id{2, 10, mark{0, 77}}, true, nullptr, 0},
        {"no content of its own", file_id{2, 99}, true, nullptr, 0},
        {"the same identity", song, false, "song.wav", 0},
        {"no identity", std::nullopt, true, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int compared = 0;
        const char *got =
            input_that_is(c.output, inputs,
                          [&](const input_identity &in, std::uint64_t size) {
                              ++compared;
                              EXPECT_STREQ(in.name, "song.wav");
                              EXPECT_EQ(size, c.compared_size);
                              return c.same_ends;
                          });
        EXPECT_STREQ(got ? got : "none", c.expected ? c.expected : "none");
        EXPECT_EQ(compared, c.compared_size ? 1 : 0);
    }
}

} // namespace
