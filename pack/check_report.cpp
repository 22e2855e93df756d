/*
 * Puts a finished pack check into words, as a text table, as JSON or as an HTML page. All three go
 * through the pack's errors first and then its tracks, and take their messages from the same
 * words_of() and track_errors(), so that a finding reads alike in each. A track's errors are
 * worked out here from its shape, while the pack's errors and the warnings come ready in the
 * pack_check. The table and the page show names through shown(); the JSON's own name fields hold
 * them unaltered but for JSON's escapes.
 */
#include "pack/check_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/report.hpp"
#include "io/utf8.hpp"
#include "pack/texts.hpp"

namespace {

// `format` must take exactly one double. A text longer than 63 characters is cut.
std::string number(const char *format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Decibels of a fraction of full scale; nothing for silence.
std::optional<double> decibels(double fraction)
{
    // The logarithm of 0 is no finite number. Callers write the empty value as "-inf" for people
    // and as null in JSON.
    if (fraction <= 0)
        return std::nullopt;
    // Half of full scale, 0.5, gives about -6.02; 1 gives 0, and a true peak above 1 comes out
    // positive.
    return 20 * std::log10(fraction);
}

// Any absent value reads "-inf", a loudness that was not obtained as well as the decibels of
// silence.
std::string one_decimal(std::optional<double> value)
{
    return value ? number("%.1f", *value) : "-inf";
}

// At 44100 frames a second, 66150 frames are 1.5 s.
double seconds(std::uint64_t frames)
{
    return static_cast<double>(frames) / 44100;
}

// Only a count of 1 takes `one`: 0 gives "0 errors".
std::string plural(std::size_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// One error of a track that plays wrongly or hangs: its short name, for
// scripts, and its words.
struct track_error {
    // Points at a string literal, so nothing owns or frees it.
    const char *kind;
    std::string words;
};

// A track that could not be read has that one error alone, for there is no shape to look at.
// Otherwise `problems` is a set of bits, and each bit that is set adds its own error, so one track
// can have several, in the order tested here.
std::vector<track_error> track_errors(const checked_track &track)
{
    if (!track.measured)
        return {{"unreadable",
                 std::string("can't read it: ") +
                     std::strerror(track.measured.error().errno_value)}};
    const track_shape &shape = track.measured.value().shape;
    std::vector<track_error> said;
    if (shape.problems & no_magic)
        said.push_back({"no_magic", "it does not start with MSU1"});
    if (shape.problems & partial_frame)
        said.push_back({"partial_frame", "it ends in part of a frame"});
    if (shape.problems & no_samples)
        said.push_back({"empty", "it is empty: some players hang on it"});
    if (shape.problems & loop_past_end)
        said.push_back({"loop_past_end",
                        "its loop point " + std::to_string(shape.loop_point) +
                            " is past its end (" +
                            std::to_string(shape.frames) + " frames)"});
    return said;
}

// The names that check_json() writes as "kind". Scripts match on them, so changing one breaks its
// readers, while the words of a message are free to change.
const char *kind_of(const track_warning &warning)
{
    switch (warning.kind) {
    case track_warning::click:
        return "click";
    case track_warning::loudness:
        return "loudness";
    case track_warning::leading_silence:
        return "leading_silence";
    case track_warning::clipping:
        return "clipping";
    }
    return "";
}

const char *kind_of(const pack_error &error)
{
    switch (error.kind) {
    case pack_error::no_msu:
        return "no_msu";
    case pack_error::msu_not_a_file:
        return "msu_not_a_file";
    case pack_error::misnamed:
        return "misnamed";
    case pack_error::missing:
        return "missing";
    }
    return "";
}

// Names go through shown() here, so the table can print the result as it is. JSON and HTML still
// have to escape it for their own syntax, since shown() leaves quotes, backslashes and "<" alone.
std::string words_of(const pack_error &error)
{
    switch (error.kind) {
    case pack_error::no_msu:
        return shown(error.file) + " is missing: no player finds the pack";
    case pack_error::msu_not_a_file:
        return shown(error.file) +
               " is no file (a folder, or a link to nothing): no player "
               "finds the pack";
    case pack_error::misnamed:
        return shown(error.file) + " will never play: likely misnamed, as " +
               shown(error.should_be) + "?";
    case pack_error::missing:
        return shown(error.file) + " is missing: the list names track " +
               std::to_string(error.number) + " on line " +
               std::to_string(error.line);
    }
    return {};
}

// A ratio of 12.34 that clicks reads "12.3 click"; a track without a seam to measure gets "-".
std::string seam_of(const track_measures &m)
{
    if (!m.seam)
        return "-";
    return number("%.1f", m.seam->ratio) + (m.seam->clicks ? " click" : "");
}

// For example "12 tracks, median loudness -16.0 LUFS: 0 errors, 1 warning". The part about
// loudness is left out when the pack has no median.
std::string closing_line(const pack_check &pack)
{
    std::string line = plural(pack.tracks.size(), "track", "tracks");
    if (pack.median_loudness)
        line += ", median loudness " + number("%.1f", *pack.median_loudness) +
                " LUFS";
    return line + ": " + plural(pack.error_count(), "error", "errors") + ", " +
           plural(pack.warning_count(), "warning", "warnings") + "\n";
}

// `text` as a JSON string, quoted; what is no UTF-8 is U+FFFD.
std::string json_string(std::string_view text)
{
    std::string out = "\"";
    while (!text.empty()) {
        std::size_t size;
        const auto code = utf8::take_code_point(text, size);
        // A byte that is no UTF-8 is taken alone, so two of them become two U+FFFD; a surrogate's
        // three bytes become one.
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
            // Everything else, 0x7F and letters beyond ASCII included, may stand in a JSON string
            // as its own UTF-8 bytes.
            out += text.substr(0, size);
        }
        text.remove_prefix(size);
    }
    return out + "\"";
}

// JSON has no infinity, so a missing value, such as the decibels of silence, becomes null.
std::string json_number(std::optional<double> value, const char *format)
{
    return value ? number(format, *value) : "null";
}

// Works byte by byte, which is right for UTF-8: the bytes of a longer character are all 0x80 or
// above and never equal one of these four. The single quote is left as it is, so the result fits
// element text and attributes in double quotes.
std::string html_escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The picture of a seam: each channel's waveform, the frames before the
// end, then those from the loop point, and a line where they meet.
std::string seam_picture(const track_measures &m)
{
    // The samples alternate left and right, so two of them make a frame, and the picture is one
    // unit wide for each frame.
    const std::size_t before = m.before_seam.size() / 2;
    const std::size_t width = before + m.after_seam.size() / 2;
    if (!m.seam || width < 2)
        return "";
    std::string svg = "<svg class=\"seam\" viewBox=\"0 0 " +
                      std::to_string(width) +
                      " 200\" preserveAspectRatio=\"none\" role=\"img\">"
                      "<title>20 ms before the end, then 20 ms from the loop "
                      "point</title>";
    // Drawn to the height of the loudest sample shown, so that a quiet
    // track's seam shows as well as a loud one's.
    const auto sample_at = [&](std::size_t x, std::size_t channel) {
        // With 800 frames before the seam, x = 799 is the last frame of the track and x = 800 the
        // first one from the loop point, after_seam[0] and [1].
        return x < before ? m.before_seam[2 * x + channel]
                          : m.after_seam[2 * (x - before) + channel];
    };
    // Starts at 1 rather than 0, so that a silent seam does not divide by zero below.
    int most = 1;
    for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t channel = 0; channel < 2; ++channel)
            most = std::max(most, std::abs(int{sample_at(x, channel)}));
    }
    // The picture is 200 high with silence at 100, and y grows downwards, hence the subtraction.
    // The loudest sample reaches 96 from the middle, which leaves 4 at the edge: with `most` at
    // 8000, a sample of 4000 is drawn at 100 - 48 = 52. Both channels share `most`, so their
    // heights can be compared.
    for (std::size_t channel = 0; channel < 2; ++channel) {
        svg += std::string("<polyline class=\"") +
               (channel == 0 ? "left" : "right") + "\" points=\"";
        for (std::size_t x = 0; x < width; ++x)
            svg += std::to_string(x) + "," +
                   std::to_string(100 - sample_at(x, channel) * 96 / most) +
                   " ";
        svg += "\"/>";
    }
    return svg + "<line class=\"at-seam\" x1=\"" + std::to_string(before) +
           "\" y1=\"0\" x2=\"" + std::to_string(before) +
           "\" y2=\"200\"/></svg>";
}

// The class names are those that seam_picture() and check_html() write, and the colours of the
// lines are named in the page's last column heading: change them together. The picture is
// stretched from its frames by 200 to 480 by 96 pixels, and non-scaling-stroke keeps its lines
// evenly thick all the same.
constexpr char page_style[] =
    "body{font:14px/1.4 sans-serif;margin:2em;color:#111;background:#fff}"
    "table{border-collapse:collapse}"
    "th,td{border-bottom:1px solid #ccc;padding:4px 8px;text-align:left;"
    "vertical-align:top}"
    "td.n{text-align:right;font-variant-numeric:tabular-nums}"
    ".error{color:#a00}.warning{color:#850}"
    "svg.seam{width:480px;height:96px;background:#f4f4f4}"
    "polyline{fill:none;stroke-width:2;vector-effect:non-scaling-stroke}"
    ".left{stroke:#1f5fbf}.right{stroke:#2a9d4b}"
    ".at-seam{stroke:#d00;stroke-width:2;stroke-dasharray:4 3;"
    "vector-effect:non-scaling-stroke}";

} // namespace

// What `value` means depends on the kind: a ratio for a click, a signed difference in LU for
// loudness, seconds for leading silence, a number of runs for clipping.
std::string words_of(const track_warning &warning)
{
    switch (warning.kind) {
    case track_warning::click:
        return "it clicks at its loop point: the step there is " +
               number("%.1f", warning.value) + " times those around it";
    case track_warning::loudness:
        // The sign is put into the word: -4.5 reads "4.5 LU quieter".
        return "it is " + number("%.1f", std::abs(warning.value)) + " LU " +
               (warning.value > 0 ? "louder" : "quieter") +
               " than the pack's median";
    case track_warning::leading_silence:
        return number("%.1f", warning.value) + " s of silence before its "
                                               "first sound";
    case track_warning::clipping:
        // The count is carried as a double, and plural() needs it whole again to tell 1 from the
        // rest.
        return "it clips: " +
               plural(static_cast<std::size_t>(warning.value), "run", "runs") +
               " of full-scale samples";
    }
    return {};
}

// One row for each track, with its errors and warnings on lines of their own below it. Those are
// indented by seven blanks, the width of the number column and its gap, so that they start under
// the length.
std::string check_table(const pack_check &pack)
{
    std::string table;
    for (const pack_error &error : pack.errors)
        table += "error: " + words_of(error) + "\n";
    table += "track  length     loop        peak   LUFS   true peak  "
             "silence  seam        file\n";
    for (const checked_track &track : pack.tracks) {
        std::string line = pad(std::to_string(track.number), 5) + "  ";
        // A file without the MSU1 start gets dashes even though it was read; the lines below its
        // row say why.
        if (track.measured &&
            !(track.measured.value().shape.problems & no_magic)) {
            const track_measures &m = track.measured.value();
            // The widths are those of the heading's columns, 11, 12, 7, 7, 11, 9 and 12, and the
            // dashes below repeat them: change all three together. `peak` is a sample value and is
            // divided by 32768, so 16384 shows as -6.0, while `true_peak` is a fraction already.
            line += pad(time_of(m.shape.frames), 11) +
                    pad(std::to_string(m.shape.loop_point), 12) +
                    pad(one_decimal(decibels(m.peak / 32768.0)), 7) +
                    pad(one_decimal(m.loudness), 7) +
                    pad(one_decimal(decibels(m.true_peak)), 11) +
                    pad(number("%.2f", seconds(m.leading_silence)), 9) +
                    pad(seam_of(m), 12);
        } else {
            line += pad("-", 11) + pad("-", 12) + pad("-", 7) + pad("-", 7) +
                    pad("-", 11) + pad("-", 9) + pad("-", 12);
        }
        table += line + shown(track.file) + "\n";
        for (const track_error &error : track_errors(track))
            table += "       error: " + error.words + "\n";
        for (const track_warning &warning : track.warnings)
            table += "       warning: " + words_of(warning) + "\n";
    }
    return table + closing_line(pack);
}

// Written by hand as a single line. Whatever text comes from outside, and each message, must go
// through json_string(); the "kind" names need no escaping and are put in directly.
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
        const pack_error &error = pack.errors[i];
        // The comma goes before every item but the first, so none is left after the last. The
        // std::string is needed because two literals can't be joined with +.
        json += std::string(i ? "," : "") + "{\"kind\":\"" + kind_of(error) +
                "\",\"file\":" + json_string(error.file);
        // A key that belongs to one kind of error is written for that kind only, so a reader
        // should look at "kind" first.
        if (error.kind == pack_error::misnamed)
            json += ",\"should_be\":" + json_string(error.should_be);
        if (error.kind == pack_error::missing)
            json += ",\"number\":" + std::to_string(error.number) +
                    ",\"line\":" + std::to_string(error.line);
        json += ",\"message\":" + json_string(words_of(error)) + "}";
    }
    json += "]},\"tracks\":[";
    for (std::size_t i = 0; i < pack.tracks.size(); ++i) {
        const checked_track &track = pack.tracks[i];
        json += std::string(i ? "," : "") +
                "{\"number\":" + std::to_string(track.number) +
                ",\"file\":" + json_string(track.file);
        // An unreadable track has none of these keys at all, rather than nulls. One that lacks the
        // MSU1 start does have them, unlike in the table, and a reader must look at its errors to
        // know.
        if (track.measured) {
            const track_measures &m = track.measured.value();
            json += ",\"frames\":" + std::to_string(m.shape.frames) +
                    ",\"seconds\":" + number("%.3f", seconds(m.shape.frames)) +
                    ",\"loop_point\":" + std::to_string(m.shape.loop_point) +
                    ",\"peak_dbfs\":" +
                    json_number(decibels(m.peak / 32768.0), "%.2f") +
                    ",\"clipped_runs\":" + std::to_string(m.clipped_runs) +
                    ",\"loudness_lufs\":" + json_number(m.loudness, "%.2f") +
                    ",\"true_peak_dbtp\":" +
                    json_number(decibels(m.true_peak), "%.2f") +
                    ",\"leading_silence_seconds\":" +
                    number("%.3f", seconds(m.leading_silence)) +
                    ",\"seam_step\":" +
                    (m.seam ? std::to_string(m.seam->step) : "null") +
                    ",\"seam_ratio\":" +
                    (m.seam ? number("%.2f", m.seam->ratio) : "null") +
                    ",\"clicks\":" +
                    (m.seam ? (m.seam->clicks ? "true" : "false") : "null");
        }
        // Both lists are always there, empty when there is nothing to say, so that a reader can go
        // through them without a test.
        json += ",\"errors\":[";
        const auto errors = track_errors(track);
        for (std::size_t e = 0; e < errors.size(); ++e)
            json += std::string(e ? "," : "") + "{\"kind\":\"" +
                    errors[e].kind +
                    "\",\"message\":" + json_string(errors[e].words) + "}";
        json += "],\"warnings\":[";
        for (std::size_t w = 0; w < track.warnings.size(); ++w) {
            const track_warning &warning = track.warnings[w];
            // "value" is in the unit of its kind, as words_of() reads it, and is signed for
            // loudness: -4.50 is quieter than the median.
            json += std::string(w ? "," : "") + "{\"kind\":\"" +
                    kind_of(warning) +
                    "\",\"value\":" + number("%.2f", warning.value) +
                    ",\"message\":" + json_string(words_of(warning)) + "}";
        }
        json += "]}";
    }
    return json + "]}\n";
}

// Makes a page that stands alone, with its style and pictures inside it. The policy in its head
// lets a browser load nothing else and run no script, so anything added here has to be inline
// markup or style.
std::string check_html(const pack_check &pack)
{
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
        "'none'; style-src 'unsafe-inline'\">"
        "<title>" +
        html_escaped(shown(pack.base)) + ": pack check</title><style>" +
        page_style + "</style></head><body><h1>" +
        html_escaped(shown(pack.base)) + "</h1><p>" +
        html_escaped(closing_line(pack)) + "</p>";
    // words_of() has passed the names through shown(), and html_escaped() comes last, so that no
    // "<" or "&" in a name is read as markup.
    for (const pack_error &error : pack.errors)
        page += "<p class=\"error\">error: " + html_escaped(words_of(error)) +
                "</p>";
    page += "<table><thead><tr><th>track</th><th>length</th><th>loop</th>"
            "<th>peak dBFS</th><th>LUFS</th><th>true peak dBTP</th>"
            "<th>silence s</th><th>seam</th><th>file</th><th>loop seam "
            "(blue left, green right, red the seam)</th></tr></thead><tbody>";
    for (const checked_track &track : pack.tracks) {
        page += "<tr><td class=\"n\">" + std::to_string(track.number) + "</td>";
        if (track.measured &&
            !(track.measured.value().shape.problems & no_magic)) {
            const track_measures &m = track.measured.value();
            // The cells must come in the order of the headings. The list lives until the loop
            // ends, so the reference to each string stays valid.
            for (const std::string &cell :
                 {time_of(m.shape.frames), std::to_string(m.shape.loop_point),
                  one_decimal(decibels(m.peak / 32768.0)),
                  one_decimal(m.loudness), one_decimal(decibels(m.true_peak)),
                  number("%.2f", seconds(m.leading_silence)), seam_of(m)})
                page += "<td class=\"n\">" + html_escaped(cell) + "</td>";
        } else {
            // Seven dashes for the seven measured columns, length to seam, so that the file's name
            // stays under its heading.
            for (int i = 0; i < 7; ++i)
                page += "<td class=\"n\">-</td>";
        }
        page += "<td>" + html_escaped(shown(track.file));
        for (const track_error &error : track_errors(track))
            page += "<div class=\"error\">error: " + html_escaped(error.words) +
                    "</div>";
        for (const track_warning &warning : track.warnings)
            page += "<div class=\"warning\">warning: " +
                    html_escaped(words_of(warning)) + "</div>";
        page += "</td><td>";
        // Tests only that the track was read, so a track whose numbers are dashes can still show a
        // picture. Without a seam seam_picture() returns nothing and the cell stays empty.
        if (track.measured)
            page += seam_picture(track.measured.value());
        page += "</td></tr>";
    }
    return page + "</tbody></table></body></html>\n";
}
