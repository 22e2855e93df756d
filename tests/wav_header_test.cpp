/*
 * Feeds valid, altered and shortened WAV headers to check_wav_header() and compares the declared
 * size, the printed reason for a rejection and the place where the input is left. check() turns
 * bytes into a file or a pipe, passes it to check_and_report() and then reads what remains from
 * the same descriptor, which shows how far the check went. One table must give the same results
 * for all three ways of reaching the input. Outside Windows, further tests compare
 * canonical_wav_header() with the fixtures and provoke a failing read.
 */
#include "wav/wav_header.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>

#include "cli/texts.hpp"
#include "tests/support/byte_pipes.hpp"
#include "tests/support/messages.hpp"
#include "tests/support/same_bytes.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_platform.hpp"
#include "tests/support/wav_builder.hpp"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// How the bytes reach the check: as a file, as standard input (a pipe that
// is only read), and as a pipe under another name, which cannot seek.
enum class reached_as { file, stdin_pipe, other_pipe };
const char *name_of(reached_as how)
{
    switch (how) {
    case reached_as::file:
        return "a file";
    case reached_as::stdin_pipe:
        return "a pipe on standard input";
    case reached_as::other_pipe:
        return "a pipe under another name";
    }
    // Reached only by a value that is none of the enumerators; without it such a value would run
    // off the end of the function.
    return "";
}

// Acceptance is told by whether size holds a value, not by the value itself: an empty data chunk
// is accepted with size 0.
struct check_outcome {
    std::optional<std::uint32_t> size; // the declared size, if taken
    std::string messages;              // the reason, if not
    std::string rest; // what the input still held after the check
};

// Checks the header of `in` and reports the reason if it is not taken.
check_outcome check_and_report(const source &in)
{
    const auto checked = check_wav_header(in);
    if (checked)
        return {checked.value(), "", ""};
    // The capture starts after the check, so messages holds only what print_header_error() writes.
    // GetCapturedStderr() ends the capture, which has to happen before another one can start.
    CaptureStderr();
    print_header_error(checked.error());
    return {std::nullopt, without_returns(GetCapturedStderr()), ""};
}

check_outcome check(const std::string &bytes, reached_as how)
{
    temp_dir dir;
    int fd;
    if (how == reached_as::file) {
        write_file(dir / "in.wav", bytes);
        fd = ::open((dir / "in.wav").c_str(), O_RDONLY | O_BINARY);
    } else {
        fd = pipe_holding(bytes);
    }
    // Declared after dir and so destroyed before it: the file is closed by the time the directory
    // goes, which matters on Windows, where a file opened this way can't be deleted while it is
    // open.
    unique_fd owner(fd);
    // Both kinds of pipe hold the same bytes; only the kind given here tells standard input from a
    // named source.
    const source in{fd, "in.wav",
                    how == reached_as::stdin_pipe ? source::standard_input
                                                  : source::named};
    check_outcome outcome = check_and_report(in);
    outcome.rest = read_rest(fd);
    return outcome;
}

std::string cut(const std::string &bytes, std::size_t length)
{
    return bytes.substr(0, length);
}

struct header_case {
    const char *name;
    std::string bytes;
    std::optional<std::uint32_t> size;
    // Numbers appear as the program prints them. The identifier is read as a little-endian value,
    // so the bytes "RIFX" show as 0x58464952. Other fields are shown signed: format 0xFFFE becomes
    // 65534 - 65536 = -2.
    std::string messages;
};

TEST(CheckWavHeader, ResultsAndMessagesAreTheSameForFilesAndPipes)
{
    const std::string valid = wav_of(100);
    const std::string riff_only = "RIFF";
    // The shortened cases fix the order of the checks. The identifier and the format are judged as
    // soon as they are read: "RIFX" alone, or 22 bytes with format 3, gets its own message
    // although the header is incomplete. Channels, rate and bits are judged together, so a mono
    // header cut at byte 26 is reported as incomplete, not as mono.
    const header_case cases[] = {
        {"valid", valid, 400, ""},
        {"empty data chunk", make_wav({}), 0, ""},
        {"size as stored, not as held", make_wav({.data_size = 1000}), 1000,
         ""},
        {"unknown length from a pipe",
         make_wav({.data_size = 0xFFFFFFFF, .samples = sample_bytes(3)}),
         0xFFFFFFFF, ""},
        {"unexamined fields may hold anything",
         make_wav({.riff_size = 7,
                   .form_type = 0x12345678,
                   .fmt_id = 0,
                   .fmt_size = 99,
                   .byte_rate = 1,
                   .block_align = 3}),
         0, ""},
        {"big-endian RIFX", make_wav({.riff_id = 0x58464952}), std::nullopt,
         "zavrick: Incorrect header: Invalid format or endianness\n"
         "         Value was: 0x58464952\n"},
        {"zero bytes first", make_wav({.riff_id = 0}), std::nullopt,
         "zavrick: Incorrect header: Invalid format or endianness\n"
         "         Value was: 0x0\n"},
        {"IEEE float", make_wav({.format = 3}), std::nullopt,
         "zavrick: Not in PCM format! (format was: 3)\n"},
        {"extensible format", make_wav({.format = 0xFFFE}), std::nullopt,
         "zavrick: Not in PCM format! (format was: -2)\n"},
        {"48 kHz", make_wav({.rate = 48000}), std::nullopt,
         "zavrick: Not in 16bit 44.1kHz stereo!\n"
         "         Got instead: 16bit, 48000Hz, 2ch\n"},
        {"mono", make_wav({.channels = 1}), std::nullopt,
         "zavrick: Not in 16bit 44.1kHz stereo!\n"
         "         Got instead: 16bit, 44100Hz, 1ch\n"},
        {"24-bit", make_wav({.bits = 24}), std::nullopt,
         "zavrick: Not in 16bit 44.1kHz stereo!\n"
         "         Got instead: 24bit, 44100Hz, 2ch\n"},
        {"values shown signed",
         make_wav({.channels = 0xFFFF, .rate = 0xFFFFFFFF, .bits = 0x8000}),
         std::nullopt,
         "zavrick: Not in 16bit 44.1kHz stereo!\n"
         "         Got instead: -32768bit, -1Hz, -1ch\n"},
        {"18-byte format chunk",
         make_wav({.fmt_size = 18, .fmt_extra = std::string(2, '\0')}),
         std::nullopt, "zavrick: Sample data not where expected!\n"},
        {"chunk before the data",
         make_wav({.between = "LIST" + le32(4) + "INFO"}), std::nullopt,
         "zavrick: Sample data not where expected!\n"},
        {"no bytes at all", "", std::nullopt, incomplete_header},
        {"cut inside the identifier", cut(valid, 3), std::nullopt,
         incomplete_header},
        {"cut after a bad identifier", "RIFX", std::nullopt,
         "zavrick: Incorrect header: Invalid format or endianness\n"
         "         Value was: 0x58464952\n"},
        {"cut after the identifier", riff_only, std::nullopt,
         incomplete_header},
        {"cut before the format", cut(valid, 20), std::nullopt,
         incomplete_header},
        {"cut inside the format", cut(valid, 21), std::nullopt,
         incomplete_header},
        {"cut after a bad format", cut(make_wav({.format = 3}), 22),
         std::nullopt, "zavrick: Not in PCM format! (format was: 3)\n"},
        {"cut inside the rate", cut(make_wav({.channels = 1}), 26),
         std::nullopt, incomplete_header},
        {"cut before the bits", cut(valid, 34), std::nullopt,
         incomplete_header},
        {"cut inside the size", cut(valid, 43), std::nullopt,
         incomplete_header},
    };
    for (const header_case &c : cases) {
        for (const reached_as how : {reached_as::file, reached_as::stdin_pipe,
                                     reached_as::other_pipe}) {
            SCOPED_TRACE(testing::Message()
                         << c.name << ", reached as " << name_of(how));
            const check_outcome got = check(c.bytes, how);
            EXPECT_EQ(got.size, c.size);
            EXPECT_EQ(got.messages, c.messages);
            // What is left of the input is compared only when the header is accepted; after a
            // rejection its position is left open.
            if (c.size) {
                // The samples follow at once, and a pipe can't take back bytes that were read too
                // far, so the check may consume the header and nothing more.
                EXPECT_TRUE(
                    same_bytes(c.bytes.substr(wav_header_size), got.rest))
                    << "the input must be left at byte 44";
            }
        }
    }
}

#ifndef _WIN32
// Windows does not open a folder as a file.
// The header that the pack's page writes is the one the check takes, and
// the same as the fixtures' canonical one.
TEST(CanonicalWavHeader, IsTheHeaderTheCheckTakes)
{
    // The last size is the largest multiple of four that works: 0xFFFFFFD8 + 36 is 0xFFFFFFFC,
    // while four bytes more would wrap the 32-bit sum to 0.
    for (const std::uint32_t size : {0u, 4u, 705600u, 0xFFFFFFD8u}) {
        SCOPED_TRACE(size);
        const auto header = canonical_wav_header(size);
        const std::string bytes(header.begin(), header.end());
        // 36 is the 44-byte header without its first eight bytes, the identifier and the RIFF size
        // itself.
        EXPECT_EQ(bytes, make_wav({.riff_size = 36 + size, .data_size = size}));
        EXPECT_EQ(check(bytes, reached_as::file).size, size);
    }
}

TEST(CheckWavHeader, ReportsAReadErrorAsItsReason)
{
    temp_dir dir;
    // A directory can be opened for reading, but read() on it fails, which gives a real read error
    // rather than an early end of input.
    unique_fd fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(fd);
    // check() makes only files and pipes, so the directory goes straight to check_and_report().
    // The name "music" differs from the path, which shows that the message takes its name from the
    // source.
    const check_outcome got =
        check_and_report(source{fd.get(), "music", source::named});
    EXPECT_EQ(got.size, std::nullopt);
    EXPECT_EQ(got.messages,
              "zavrick: can't read music\n         Is a directory\n");
}

#endif

} // namespace
