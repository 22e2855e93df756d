// What ffmpeg is started with for a track's input, and what its words
// on standard error say of the input and of a failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the decoder gives: a canonical 16-bit, 44.1 kHz stereo WAVE stream,
// as the README's recipes do, or, for a track whose level changes, bare
// 32-bit floating-point frames at that rate, little-endian.
enum class decoded_as { wave, float_frames };

// The words the decoder is started with for `path`: ffmpeg's, decoding
// into its output `as` asked, and stopping at the first decoding error.
std::vector<std::string> decoder_arguments(const std::string &path,
                                           decoded_as as = decoded_as::wave);

// The length that the decoder's words say its input declares ("Duration:
// 00:01:02.50"), in milliseconds; nothing where they say none.
std::optional<std::uint64_t> declared_length_ms(std::string_view words);

// What the decoder's words say, taken a line at a time, however many there
// are. Only ffmpeg's own lines count, each of which starts with the tag of
// its level or of its part ("[info] ", "[flac @ 0x…] [error] "): the lines
// that a tag's value runs on to carry none, and may say anything.
// A loop that a source holds of its own, in frames of its own rate: from
// `start` to before `end`.
struct source_loop {
    std::uint64_t start;
    std::uint64_t end;
    std::uint32_t rate;
};

struct decoder_words {
    // From the first "[info]" line that gives it.
    std::optional<std::uint64_t> declared_ms;
    // The last "[error]" or "[fatal]" line, without its tags.
    std::string reason;
    // The first audio stream's rate, and the source's loop tags, as
    // ffmpeg shows its metadata ("LOOPSTART       : 48000"): LOOPSTART
    // with LOOPLENGTH, or with LOOPEND, the first frame after the loop.
    std::optional<std::uint32_t> rate;
    std::optional<std::uint64_t> loop_start, loop_length, loop_end;

    void take(std::string_view line);
    // The loop those tags make, where they make one.
    std::optional<source_loop> loop() const;

  private:
    void take_metadata(std::string_view rest);
};

// The words in the file `fd` (the decoder's standard error), from its
// start to its end, each line cut to 4 KiB.
decoder_words read_decoder_words(int fd);
