/*
 * Builds ffmpeg's arguments and reads back what it logs. read_decoder_words() splits the log file
 * into lines and hands each to take(), which strips the tags and keeps the declared length, the
 * last error, and, through take_metadata(), the sample rate and loop tags. loop() then combines
 * those into a range. The parsing depends on the arguments: "level+info" makes ffmpeg put a level
 * tag on its lines and print the input's description.
 */
#include "pack/decoder_words.hpp"

#include <algorithm>

#include "io/file.hpp"

namespace {

// A line of the decoder's words is kept to this many bytes.
constexpr std::size_t longest_line = 4096;

// The decimal number that `text` is, blanks around it allowed; nothing
// for anything else, or one past 2^63.
std::optional<std::uint64_t> number_in(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    // `first` found a character that isn't a blank, so the search from the end finds one too, and
    // the length is at least 1.
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    // Eighteen digits stay below 10^18, so neither this value nor a sum of two can overflow 64
    // bits.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

} // namespace

std::vector<std::string> decoder_arguments(const std::string &path,
                                           decoded_as as)
{
    const bool wave = as == decoded_as::wave;
    // "file:" keeps a name that starts with "-", or holds a colon, from
    // being taken for an option or a protocol.
    return {"-nostdin",
            "-hide_banner",
            "-nostats",
            "-xerror",
            "-v",
            "level+info",
            "-i",
            "file:" + path,
            "-map_metadata",
            "-1",
            "-fflags",
            "+bitexact",
            "-ar",
            "44100",
            "-ac",
            "2",
            "-c:a",
            wave ? "pcm_s16le" : "pcm_f32le",
            "-f",
            wave ? "wav" : "f32le",
            "-"};
}

void decoder_words::take(std::string_view line)
{
    // Each tag in brackets, then the words; a part's tag comes first.
    std::string_view level, rest = line;
    // The last tag wins: "[mp3 @ 0x1] [error] Header missing" leaves `level` as "error" and `rest`
    // as "Header missing". A line without any tag is ignored.
    while (rest.starts_with('[')) {
        const auto close = rest.find("] ");
        if (close == std::string_view::npos)
            return;
        level = rest.substr(1, close - 1);
        rest.remove_prefix(close + 2);
    }
    if (level.empty())
        return;
    // The words must begin with "Duration: ", so that the same text inside a title or comment
    // isn't taken for the length. The first length read is kept.
    if (level == "info" && !declared_ms &&
        rest.find_first_not_of(' ') != std::string_view::npos &&
        rest.substr(rest.find_first_not_of(' ')).starts_with("Duration: "))
        declared_ms = declared_length_ms(rest);
    // Each error replaces the one before, so `reason` ends up as the last one logged.
    if (level == "error" || level == "fatal")
        reason = std::string(rest);
    if (level == "info")
        take_metadata(rest);
}

void decoder_words::take_metadata(std::string_view rest)
{
    if (!rate && rest.find("Stream #") != std::string_view::npos &&
        rest.find(": Audio: ") != std::string_view::npos) {
        const auto hz = rest.find(" Hz");
        // In "Audio: flac, 48000 Hz, stereo" this finds the blank before 48000, and the number
        // lies between the two. Where " Hz" is absent, the test below discards the result.
        const auto from = rest.find_last_of(' ', hz == 0 ? 0 : hz - 1);
        if (hz != std::string_view::npos && from != std::string_view::npos) {
            const auto hertz = number_in(rest.substr(from + 1, hz - from - 1));
            // The limit also makes the cast to 32 bits lossless.
            if (hertz && *hertz <= 10000000)
                rate = static_cast<std::uint32_t>(*hertz);
        }
    }
    const auto key_at = rest.find_first_not_of(' ');
    if (key_at == std::string_view::npos)
        return;
    const std::string_view entry = rest.substr(key_at);
    const auto colon = entry.find(" : ");
    if (colon == std::string_view::npos)
        return;
    // ffmpeg pads keys with blanks, so "LOOPSTART       : 1000" is cut back to "LOOPSTART". The
    // search ends at the entry's first character at the latest, which isn't a blank.
    const std::string_view key =
        entry.substr(0, entry.find_last_not_of(' ', colon) + 1);
    const auto value = number_in(entry.substr(colon + 3));
    for (auto [name, field] : {std::pair{"LOOPSTART", &loop_start},
                               std::pair{"LOOPLENGTH", &loop_length},
                               std::pair{"LOOPEND", &loop_end}}) {
        // The first valid value for a name stays; later ones, such as a stream's after the file's,
        // don't replace it.
        if (key == name && !*field && value)
            *field = *value;
    }
}

std::optional<source_loop> decoder_words::loop() const
{
    if (!rate || *rate == 0 || !loop_start)
        return std::nullopt;
    // The length is preferred to LOOPEND where both are given: start 1000 and length 500 end at
    // 1500, whatever LOOPEND says.
    const std::optional<std::uint64_t> end =
        loop_length ? std::optional{*loop_start + *loop_length} : loop_end;
    // An empty or backward range counts as no loop.
    if (!end || *end <= *loop_start)
        return std::nullopt;
    return source_loop{*loop_start, *end, *rate};
}

std::optional<std::uint64_t> declared_length_ms(std::string_view words)
{
    constexpr std::string_view label = "Duration: ";
    const auto at = words.find(label);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view time = words.substr(at + label.size());
    // HH:MM:SS.cc, as ffmpeg writes it.
    if (time.size() < 11 || time[2] != ':' || time[5] != ':' || time[8] != '.')
        return std::nullopt;
    std::uint64_t value[4];
    const std::size_t starts[4] = {0, 3, 6, 9};
    for (std::size_t i = 0; i < 4; ++i) {
        const char tens = time[starts[i]], ones = time[starts[i] + 1];
        if (tens < '0' || tens > '9' || ones < '0' || ones > '9')
            return std::nullopt;
        value[i] = static_cast<std::uint64_t>((tens - '0') * 10 + (ones - '0'));
    }
    // "00:03:25.40" is 205 seconds and 40 hundredths: 205000 + 400 = 205400 ms.
    return ((value[0] * 60 + value[1]) * 60 + value[2]) * 1000 + value[3] * 10;
}

decoder_words read_decoder_words(int fd)
{
    decoder_words words;
    const source file{fd, "decoder's words", source::named};
    std::string line;
    char buffer[65536];
    for (std::uint64_t at = 0;;) {
        // A failed read is treated like the end of the file: the words gathered so far still
        // count.
        const auto got = read_at(file, at, buffer, sizeof buffer);
        if (!got || got.value() == 0)
            break;
        at += got.value();
        for (std::string_view rest(buffer, got.value()); !rest.empty();) {
            const auto end = rest.find('\n');
            const std::string_view piece = rest.substr(0, end);
            // Adds only what still fits: with 4000 bytes held, 96 of a 200-byte piece are kept and
            // the rest is dropped. `line` outlives the buffer, so a line split between two reads
            // is joined again.
            line.append(piece.substr(
                0,
                std::min(piece.size(),
                         longest_line - std::min(line.size(), longest_line))));
            if (end == std::string_view::npos)
                break;
            rest.remove_prefix(end + 1);
            if (line.ends_with('\r'))
                line.pop_back();
            words.take(line);
            line.clear();
        }
    }
    // The last line may lack its newline, as when the decoder was ended while writing.
    if (!line.empty())
        words.take(line);
    return words;
}
