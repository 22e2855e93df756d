#include "cli/options.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/describe.hpp"

namespace {

// Scans `args` and renders the scan as "h o=out ?x :l |N": options in
// order, "?" for an unknown letter, ":" for a missing argument, then the
// first operand.
std::string scan(std::vector<const char *> args)
{
    args.insert(args.begin(), "zavrick");
    option_scanner scanner(static_cast<int>(args.size()), args.data());
    std::string text;
    while (const auto option = scanner.next()) {
        switch (option->kind) {
        case scanned_option::option:
            text += option->letter;
            if (option->argument)
                text += std::string("=") + option->argument;
            break;
        case scanned_option::unknown:
            text += std::string("?") + option->letter;
            break;
        case scanned_option::missing_argument:
            text += std::string(":") + option->letter;
            break;
        }
        text += ' ';
    }
    // Once over, the scan stays over.
    EXPECT_FALSE(scanner.next().has_value());
    return text + "|" + std::to_string(scanner.first_operand());
}

struct scan_case {
    std::vector<const char *> args;
    const char *expected;
};

TEST(ScanOptions, FollowsStrictlyOrderedGetoptRules)
{
    const scan_case cases[] = {
        {{}, "|1"},
        {{"in.wav"}, "|1"},
        {{"-h"}, "h |2"},
        {{"-o", "out", "in.wav"}, "o=out |3"},
        {{"-oout", "in.wav"}, "o=out |2"},
        {{"-l", "0x10", "-i", "intro.wav", "in.wav"}, "l=0x10 i=intro.wav |5"},
        // Grouped letters: an argument-taking letter ends the group.
        {{"-lo", "in.wav"}, "l=o |2"},
        {{"-hl5", "in.wav"}, "h l=5 |2"},
        {{"-hx"}, "h ?x |2"},
        // The next word is the argument whatever it begins with.
        {{"-o", "-h", "in.wav"}, "o=-h |3"},
        {{"-o", "--", "in.wav"}, "o=-- |3"},
        {{"-l", "", "in.wav"}, "l= |3"},
        {{"-o"}, ":o |2"},
        {{"-l"}, ":l |2"},
        {{"-i"}, ":i |2"},
        {{"-ho"}, "h :o |2"},
        // Unknown letters, the second dash of a long option included.
        {{"-x", "in.wav"}, "?x |2"},
        {{"--help"}, "?- |2"},
        {{"-?"}, "?? |2"},
        {{"-:"}, "?: |2"},
        // Scanning stops at the first operand and never reorders.
        {{"in.wav", "-o", "out"}, "|1"},
        {{"-"}, "|1"},
        {{"-", "-h"}, "|1"},
        {{"--", "-x"}, "|2"},
        {{"--"}, "|2"},
        {{"--", "--"}, "|2"},
        // Repeated options are all reported, in order.
        {{"-o", "a", "-o", "b", "in.wav"}, "o=a o=b |5"},
    };
    for (const scan_case &c : cases) {
        EXPECT_EQ(scan(c.args), c.expected) << describe(c.args);
    }
}

TEST(ScanOptions, StopsAtTheFirstError)
{
    EXPECT_EQ(scan({"-x", "-h"}), "?x |2");
    EXPECT_EQ(scan({"-o", "out", "-q", "-o"}), "o=out ?q |4");
}

TEST(ParseLoopPoint, FollowsStrtolWithBaseZeroClampedTo32Bits)
{
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
    const struct {
        const char *text;
        std::int32_t expected;
    } cases[] = {
        {"16", 16},
        {"0x10", 16},
        {"0X10", 16},
        {"020", 16},
        {"0", 0},
        {"", 0},
        {"abc", 0},
        {"0x", 0},
        {"12abc", 12},
        {"089", 0},
        {"  \t+7", 7},
        {"-1", -1},
        {"2147483647", max},
        {"2147483648", max},
        {"0xffffffff", max},
        {"99999999999999999999999", max},
        {"-2147483648", min},
        {"-0x80000001", min},
        {"-99999999999999999999999", min},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse_loop_point(c.text), c.expected) << '"' << c.text << '"';
}

} // namespace
