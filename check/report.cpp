/*
 * Writes a finished pack check as a table for a terminal or as a JSON object, without measuring
 * anything itself. Both forms take their problems from problem_of() and problems_of(), so their
 * sentences agree. The JSON is put together by hand: strings from outside go through
 * json_string(), and the helpers return pieces whose commas and brackets must fit where the caller
 * puts them.
 */
#include "check/report.hpp"

#include <cstdio>

#include "check/cells.hpp"
#include "check/problems.hpp"
#include "io/format.hpp"
#include "io/report.hpp"
#include "io/utf8.hpp"

namespace {

const char *severity_of(const problem &p)
{
    return p.severity == problem::error ? "error" : "warning";
}

// `text` as a JSON string, quoted; what is no UTF-8 is U+FFFD.
std::string json_string(std::string_view text)
{
    std::string out = "\"";
    // Each pass drops the `size` bytes that take_code_point() reports, for bad input too, so the
    // loop relies on that never being 0.
    while (!text.empty()) {
        std::size_t size;
        const auto code = utf8::take_code_point(text, size);
        // A surrogate is refused even if it decodes, since well-formed UTF-8 has none. The
        // replacement is written as an ASCII escape.
        if (!code || utf8::is_surrogate(*code)) {
            out += "\\ufffd";
        } else if (*code == '"' || *code == '\\') {
            out += '\\';
            out += static_cast<char>(*code);
        } else if (*code < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x",
                          static_cast<unsigned>(*code));
            out += escaped;
        } else {
            // Other characters are copied as the bytes they came in, not encoded anew.
            out += text.substr(0, size);
        }
        text.remove_prefix(size);
    }
    return out + "\"";
}

// An absent value is null, so that a script can tell it from a measured 0.
std::string json_number(std::optional<double> value, const char *format)
{
    return value ? number(format, *value) : "null";
}

// The measures of a track, as the object's members after its file.
std::string json_measures(const track_measures &m)
{
    // The text starts with a comma because it continues an object that already has members.
    // Without a seam its three members are null rather than left out, so a measured track has the
    // same keys either way. The peak is divided by 32768, the full scale of 16-bit samples, so a
    // peak of 32768 gives the ratio 1, which is 0 dBFS.
    const auto &seam = m.seam;
    return ",\"frames\":" + std::to_string(m.shape.frames) +
           ",\"seconds\":" + number("%.3f", seconds(m.shape.frames)) +
           ",\"loop_point\":" + std::to_string(m.shape.loop_point) +
           ",\"peak_dbfs\":" + json_number(decibels(m.peak / 32768.0), "%.2f") +
           ",\"clipped_runs\":" + std::to_string(m.clipped_runs) +
           ",\"loudness_lufs\":" + json_number(m.loudness, "%.2f") +
           ",\"true_peak_dbtp\":" + json_number(decibels(m.true_peak), "%.2f") +
           ",\"leading_silence_seconds\":" +
           number("%.3f", seconds(m.leading_silence)) +
           ",\"seam_step\":" + (seam ? std::to_string(seam->step) : "null") +
           ",\"seam_score\":" + (seam ? number("%.2f", seam->score) : "null") +
           ",\"clicks\":" +
           (seam ? (seam->clicks ? "true" : "false") : "null") +
           ",\"seamless_loop_point\":" +
           (m.seamless_loop_point ? std::to_string(*m.seamless_loop_point)
                                  : "null");
}

// The problems of `severity` among `found`, as a JSON array.
std::string json_problems(const std::vector<problem> &found,
                          problem::severity_type severity)
{
    std::string json = "[";
    for (const problem &p : found) {
        if (p.severity != severity)
            continue;
        // Anything after the opening bracket means that an entry was written before this one. The
        // position in `found` could not tell, since problems of the other severity are skipped.
        // The kind needs no escaping: it is one of the plain literals of problem_of().
        json += std::string(json.size() > 1 ? "," : "") + "{\"kind\":\"" +
                p.kind + "\"";
        if (severity == problem::warning)
            json += ",\"value\":" + number("%.2f", p.value);
        json += ",\"message\":" + json_string(p.words) + "}";
    }
    return json + "]";
}

// `file` and `should_be` hold the names as the check has them, for a script to use, while the
// message holds them as shown() writes them for a reader. Members that belong to one kind of error
// are added for that kind alone.
std::string json_pack_error(const pack_error &error)
{
    const problem p = problem_of(error);
    std::string json = std::string("{\"kind\":\"") + p.kind +
                       "\",\"file\":" + json_string(error.file);
    if (error.kind == pack_error::misnamed)
        json += ",\"should_be\":" + json_string(error.should_be);
    if (error.kind == pack_error::missing)
        json += ",\"number\":" + std::to_string(error.number) +
                ",\"line\":" + std::to_string(error.line);
    return json + ",\"message\":" + json_string(p.words) + "}";
}

} // namespace

std::string check_table(const pack_check &pack)
{
    std::string table;
    for (const pack_error &error : pack.errors)
        table += "error: " + problem_of(error).words + "\n";
    for (const pack_warning &warning : pack.warnings)
        table += "warning: " + problem_of(warning).words + "\n";
    // The heading is aligned by hand with the padding below: 5 + 2 columns for the number, then
    // the widths, which add up to 69, so the file name starts after 76 columns. "length" with its
    // five spaces takes the 11 of the first width.
    table += "track  length     loop        peak   LUFS   true peak  "
             "silence  seam        file\n";
    // One width for each cell, in the order of cells_of(). A cell added there needs a width and a
    // heading here, or the loop would read past the array.
    constexpr std::size_t widths[] = {11, 12, 7, 7, 11, 9, 12};
    for (const checked_track &track : pack.tracks) {
        std::string line = pad(std::to_string(track.number), 5) + "  ";
        const auto cells = cells_of(track);
        for (std::size_t i = 0; i < cells.size(); ++i)
            line += pad(cells[i], widths[i]);
        table += line + shown(track.file) +
                 (track.source.empty() ? "" : "  " + shown(track.source)) +
                 "\n";
        // Seven spaces put the problems under the length column, clear of the track numbers.
        for (const problem &p : problems_of(track))
            table +=
                std::string("       ") + severity_of(p) + ": " + p.words + "\n";
    }
    return table + closing_line(pack);
}

// The pack's own facts are in "pack" and the tracks in an array beside it. The counts are those of
// the whole check, so they can be larger than the pack's own two arrays.
std::string check_json(const pack_check &pack)
{
    std::string json =
        "{\"pack\":{\"base\":" + json_string(pack.base) +
        ",\"tracks\":" + std::to_string(pack.tracks.size()) +
        ",\"median_loudness\":" + json_number(pack.median_loudness, "%.2f") +
        ",\"error_count\":" + std::to_string(pack.error_count()) +
        ",\"warning_count\":" + std::to_string(pack.warning_count()) +
        ",\"errors\":[";
    for (std::size_t i = 0; i < pack.errors.size(); ++i) {
        if (i)
            json += ',';
        json += json_pack_error(pack.errors[i]);
    }
    json += "],\"warnings\":[";
    // A warning gives its file as a member of its own; the other file and the track number of a
    // second file are found in the message alone.
    for (std::size_t i = 0; i < pack.warnings.size(); ++i) {
        const problem p = problem_of(pack.warnings[i]);
        if (i)
            json += ',';
        json += std::string("{\"kind\":\"") + p.kind +
                "\",\"file\":" + json_string(pack.warnings[i].file) +
                ",\"message\":" + json_string(p.words) + "}";
    }
    json += "]},\"tracks\":[";
    for (std::size_t i = 0; i < pack.tracks.size(); ++i) {
        const checked_track &track = pack.tracks[i];
        json += std::string(i ? "," : "") +
                "{\"number\":" + std::to_string(track.number) +
                ",\"file\":" + json_string(track.file) + ",\"source\":" +
                (track.source.empty() ? "null" : json_string(track.source));
        // A track that could not be read has none of the measure members, so a script must look
        // for them before reading them; its "errors" array says why.
        if (track.measured)
            json += json_measures(track.measured.value());
        json += std::string(",\"once\":") +
                (track.plays == playing::once ? "true" : "false");
        // Gathered once, then split by severity into the two arrays, each of which is written even
        // when empty.
        const std::vector<problem> found = problems_of(track);
        json += ",\"errors\":" + json_problems(found, problem::error) +
                ",\"warnings\":" + json_problems(found, problem::warning) + "}";
    }
    return json + "]}\n";
}
