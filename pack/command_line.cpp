/*
 * Turns argv into a pack_command_line in two steps. parse_pack_command_line() scans the words from
 * left to right, setting options and gathering operands; with_operands() then checks the options
 * against the mode and gives the operands their roles. The first fault found ends the work at
 * once, and is told through `ending` and `word`. The views in the result point into argv or at
 * literals, so argv must outlive it.
 */
#include "pack/command_line.hpp"

#include "pack/loop_point.hpp"

namespace {

// -j's argument: a decimal number of jobs from 1 to most_jobs.
bool read_jobs(std::string_view text, unsigned &jobs)
{
    // Four digits hold most_jobs and keep the sum at 9999 or less, so it can't overflow. Leading
    // zeros count as digits: "0016" is 16, but "00016" is refused.
    if (text.empty() || text.size() > 4)
        return false;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // A typed 0 is refused, since 0 in `jobs` means that no number was given. `jobs` is written
    // only on success.
    if (value == 0 || value > most_jobs)
        return false;
    jobs = value;
    return true;
}

// A level's argument: a decimal number from `lowest` to `highest`, its
// unit after it or not ("-20", "-23.5LUFS", "-1dBTP").
std::optional<double> read_level(std::string_view text, std::string_view unit,
                                 double lowest, double highest)
{
    // "-23.5LUFS" becomes "-23.5" here, and "-23.5" passes as it is. The unit must match exactly,
    // in case too, and both ends of the range are allowed.
    if (text.ends_with(unit))
        text.remove_suffix(unit.size());
    const auto value = read_decimal(text);
    if (!value || *value < lowest || *value > highest)
        return std::nullopt;
    return value;
}

// `line`, its options read, with its operands: a ROM and perhaps a list
// with --check, else a list and a ROM.
pack_command_line with_operands(pack_command_line line,
                                const std::vector<std::string_view> &operands)
{
    // `line` is this function's own copy, so the lambda can mark it and return it without touching
    // the caller's.
    auto end = [&](pack_command_line::ending_type ending,
                   std::string_view word) {
        line.ending = ending;
        line.word = word;
        return line;
    };
    // The order of these tests decides which fault is told when there are several: an option of
    // the wrong mode comes before a wrong number of operands.
    if (line.ending == pack_command_line::check) {
        if (line.loudness)
            return end(pack_command_line::make_only, "--loudness");
        if (line.true_peak)
            return end(pack_command_line::make_only, "--true-peak");
        if (line.force)
            return end(pack_command_line::make_only, "--force");
        if (operands.empty() || operands.size() > 2)
            return end(pack_command_line::wrong_operands, {});
        // The ROM comes first here but second when making, because with --check the list may be
        // left out.
        line.rom = operands[0];
        if (operands.size() == 2)
            line.track_list = operands[1];
        return line;
    }
    if (line.json)
        return end(pack_command_line::check_only, "--json");
    if (!line.report.empty())
        return end(pack_command_line::check_only, "--report");
    if (operands.size() != 2)
        return end(pack_command_line::wrong_operands, {});
    line.track_list = operands[0];
    line.rom = operands[1];
    return line;
}

} // namespace

pack_command_line parse_pack_command_line(int argc, const char *const *argv)
{
    pack_command_line line;
    std::vector<std::string_view> operands;
    auto end = [&](pack_command_line::ending_type ending,
                   std::string_view word) {
        line.ending = ending;
        line.word = word;
        return line;
    };
    // argv[0] is the program's name, not an operand.
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--") {
            ++i;
            break;
        }
        // Options come anywhere, as GNU tools take them: a name is an
        // operand, and the scan goes on past it.
        if (word.size() < 2 || word[0] != '-') {
            // An empty word and a lone "-" land here too, being shorter than two characters.
            operands.push_back(word);
            continue;
        }
        // An option's argument: what follows its name, or the next word.
        auto argument = [&](std::size_t name_size,
                            std::string_view &out) -> bool {
            // `name_size` is the length of the bare option name. For "-j4" it is 2 and leaves "4";
            // for "--report=a.html" it is 8 and leaves "=a.html", from which the "=" is then
            // dropped. "--report=" therefore gives an empty value, which the callers treat as
            // missing.
            if (word.size() > name_size) {
                out = word.substr(name_size);
                if (word.starts_with("--"))
                    out.remove_prefix(1); // the "="
                return true;
            }
            if (i + 1 >= argc)
                return false;
            // The next word is taken whatever it starts with, so that "--loudness -20" works.
            // Moving `i` on keeps the scan from reading it again as an option.
            out = argv[++i];
            return true;
        };
        std::string_view value;
        if (word == "-h" || word == "--help")
            return end(pack_command_line::help, {});
        if (word == "--version")
            return end(pack_command_line::version, {});
        if (word == "-q") {
            line.quiet = true;
        } else if (word == "--check") {
            // Only noted for now: --check may come after the options it rules out, as in "--force
            // --check", so the conflict is judged once all words are read.
            line.ending = pack_command_line::check;
        } else if (word == "--json") {
            line.json = true;
        } else if (word == "--report" || word.starts_with("--report=")) {
            if (!argument(8, value) || value.empty())
                return end(pack_command_line::missing_argument, "--report");
            line.report = value;
        } else if (word == "--force") {
            line.force = true;
        } else if (word == "--loudness" || word.starts_with("--loudness=")) {
            if (!argument(10, value) || value.empty())
                return end(pack_command_line::missing_argument, "--loudness");
            // The test after this asks whether a level was read, not whether it is nonzero, so a
            // target of 0 is accepted. A repeated option replaces the earlier value.
            line.loudness =
                read_level(value, "LUFS", quietest_target, loudest_target);
            if (!line.loudness)
                return end(pack_command_line::bad_loudness, value);
        } else if (word == "--true-peak" || word.starts_with("--true-peak=")) {
            if (!argument(11, value) || value.empty())
                return end(pack_command_line::missing_argument, "--true-peak");
            line.true_peak =
                read_level(value, "dBTP", lowest_ceiling, highest_ceiling);
            if (!line.true_peak)
                return end(pack_command_line::bad_true_peak, value);
        } else if (word.starts_with("-j")) {
            // An empty argument isn't caught here; read_jobs() refuses it, so it is told as
            // bad_jobs.
            if (!argument(2, value))
                return end(pack_command_line::missing_argument, "-j");
            if (!read_jobs(value, line.jobs))
                return end(pack_command_line::bad_jobs, value);
        } else if (word == "--ffmpeg" || word.starts_with("--ffmpeg=")) {
            if (!argument(8, value))
                return end(pack_command_line::missing_argument, "--ffmpeg");
            if (value.empty())
                return end(pack_command_line::missing_argument, "--ffmpeg");
            line.ffmpeg = value;
        } else {
            return end(pack_command_line::unknown_option, word);
        }
    }
    // What follows "--" is operands, even where it starts with "-". Without a "--", `i` has
    // reached argc and this does nothing.
    for (; i < argc; ++i)
        operands.emplace_back(argv[i]);
    return with_operands(line, operands);
}
