/*
 * Builds the pack's check as one HTML string: a summary and the pack's problems, then a table with
 * a row for each track. Names and words pass through html_escaped() on their way in, while
 * pictures and players are made here as markup from the measures. The seam helpers return an empty
 * string where there is nothing to draw or play, so a row can append their results without asking
 * first.
 */
#include <algorithm>
#include <cstdlib>

#include "check/cells.hpp"
#include "check/problems.hpp"
#include "check/report.hpp"
#include "io/report.hpp"
#include "wav/wav_header.hpp"

namespace {

// Works byte by byte, so the bytes of a multibyte UTF-8 character pass through unchanged. It
// serves element text and attributes in double quotes; a single quote is not replaced.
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

// The picture of a seam: each channel's waveform, the last `frames`
// frames before the end (20 ms at most), then as many from the loop point,
// and a line where they meet.
std::string seam_picture(const track_measures &m, std::size_t frames,
                         const char *kind, const char *title)
{
    // The samples are interleaved, left then right, so half their count is the number of frames.
    // Fewer frames than asked for make a narrower picture.
    const std::size_t before = std::min(m.before_seam.size() / 2, frames);
    const std::size_t after = std::min(m.after_seam.size() / 2, frames);
    const std::size_t width = before + after;
    // A line needs two points, so a narrower picture is left out.
    if (!m.seam || width < 2)
        return "";
    // The frames nearest the seam are at the end of the buffer: with 882 frames held and 44 asked
    // for, this skips 1764 - 88 = 1676 samples.
    const std::int16_t *ending =
        m.before_seam.data() + m.before_seam.size() - 2 * before;
    std::string svg = std::string("<svg class=\"") + kind +
                      "\" viewBox=\"0 0 " + std::to_string(width) +
                      " 200\" preserveAspectRatio=\"none\" role=\"img\">"
                      "<title>" +
                      title + "</title>";
    // Drawn to the height of the loudest sample shown, so that a quiet
    // track's seam shows as well as a loud one's.
    const auto sample_at = [&](std::size_t x, std::size_t channel) {
        return x < before ? ending[2 * x + channel]
                          : m.after_seam[2 * (x - before) + channel];
    };
    // Starts at 1, not 0, because the heights below are divided by it and a silent seam has no
    // larger sample. Widening to int before abs() lets -32768 become 32768.
    int most = 1;
    for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t channel = 0; channel < 2; ++channel)
            most = std::max(most, std::abs(int{sample_at(x, channel)}));
    }
    for (std::size_t channel = 0; channel < 2; ++channel) {
        svg += std::string("<polyline class=\"") +
               (channel == 0 ? "left" : "right") + "\" points=\"";
        // The middle is at 100 and y grows downwards: the loudest sample lands at 4 if positive
        // and at 196 if negative, which leaves a margin of 4 at the top and bottom. Multiplying
        // before dividing keeps the precision of the integers.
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

// `bytes` in base64, as a data: URL holds them.
std::string base64(std::string_view bytes)
{
    constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four digits for each started group of three bytes, which is the exact length of the result.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        // The cast keeps a byte of 0x80 or more from becoming a negative number, whose sign bits
        // would spoil the bytes already in the group. Bytes past the end count as zero.
        for (std::size_t k = 0; k < 3; ++k)
            group = group << 8 |
                    (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // `count` bytes fill count + 1 digits and "=" fills the rest: the single byte 0x4D makes
        // the group 0x4D0000, whose first two digits are 19 and 16, so it becomes "TQ==".
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= count ? digits[group >> (18 - 6 * k) & 63] : '=';
    }
    return out;
}

// A player of the seam, as a game plays it: the track's last 2 s, then 2 s
// from its loop point, a WAVE file in the page itself.
std::string seam_player(const track_measures &m)
{
    // The audio is there only if the check was asked to keep it, so a seam alone is not enough for
    // a player.
    if (!m.seam || m.end_audio.empty())
        return "";
    std::string wav;
    // The header comes first and is given the length of both sides in bytes, two for each sample.
    const auto header = canonical_wav_header(static_cast<std::uint32_t>(
        2 * (m.end_audio.size() + m.loop_audio.size())));
    wav.append(header.begin(), header.end());
    for (const auto *side : {&m.end_audio, &m.loop_audio}) {
        // WAVE samples are little-endian, so the low byte goes first whatever the machine's own
        // order: -2 is 0xFFFE and is written as FE, FF.
        for (const std::int16_t sample : *side) {
            const auto u = static_cast<std::uint16_t>(sample);
            wav += static_cast<char>(u & 0xFF);
            wav += static_cast<char>(u >> 8);
        }
    }
    return "<audio controls preload=\"none\" title=\"the last 2 s, then 2 s "
           "from the loop point\" src=\"data:audio/wav;base64," +
           base64(wav) + "\"></audio>";
}

// The class names here must match those that the functions of this page write. The pictures are
// stretched to a fixed size without keeping their proportions, so non-scaling-stroke is what keeps
// their lines evenly thick.
constexpr char page_style[] =
    "body{font:14px/1.4 sans-serif;margin:2em;color:#111;background:#fff}"
    "table{border-collapse:collapse}"
    "th,td{border-bottom:1px solid #ccc;padding:4px 8px;text-align:left;"
    "vertical-align:top}"
    "td.n{text-align:right;font-variant-numeric:tabular-nums}"
    ".error{color:#a00}.warning{color:#850}"
    "svg.seam{width:480px;height:96px;background:#f4f4f4}"
    "svg.close{width:160px;height:96px;background:#f4f4f4;margin-left:8px}"
    "audio{display:block;width:480px;margin-top:4px}"
    "polyline{fill:none;stroke-width:2;vector-effect:non-scaling-stroke}"
    ".left{stroke:#1f5fbf}.right{stroke:#2a9d4b}"
    ".at-seam{stroke:#d00;stroke-width:2;stroke-dasharray:4 3;"
    "vector-effect:non-scaling-stroke}";

// The cells must come in the order of the heading in check_html(). A track that could not be read
// keeps its row, with the failure among its problems and an empty last cell.
std::string track_row(const checked_track &track)
{
    std::string row =
        "<tr><td class=\"n\">" + std::to_string(track.number) + "</td>";
    for (const std::string &cell : cells_of(track))
        row += "<td class=\"n\">" + html_escaped(cell) + "</td>";
    // shown() comes first and escaping last, so that whatever shown() puts into the name is
    // escaped too.
    row += "<td>" + html_escaped(shown(track.file));
    if (!track.source.empty())
        row += "<div class=\"source\">" + html_escaped(shown(track.source)) +
               "</div>";
    for (const problem &p : problems_of(track)) {
        const char *severity =
            p.severity == problem::error ? "error" : "warning";
        row += std::string("<div class=\"") + severity + "\">" + severity +
               ": " + html_escaped(p.words) + "</div>";
    }
    row += "</td><td>";
    if (track.measured) {
        const track_measures &m = track.measured.value();
        row += seam_picture(m, picture_frames, "seam",
                            "20 ms before the end, then 20 ms from the loop "
                            "point");
        // 44 frames are about 1 ms at 44.1 kHz.
        row += seam_picture(m, 44, "close",
                            "1 ms before the end, then 1 ms from the loop "
                            "point");
        row += seam_player(m);
    }
    return row + "</td></tr>";
}

} // namespace

// The policy in the head blocks whatever it doesn't name: inline styles and data: media work, but
// a script, a linked image or a web font added to the page would not load.
std::string check_html(const pack_check &pack)
{
    // Escaped once here for both the title and the heading; escaping it again would turn "&amp;"
    // into "&amp;amp;".
    const std::string base = html_escaped(shown(pack.base));
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
        "'none'; style-src 'unsafe-inline'; media-src data:\">"
        "<title>" +
        base + ": pack check</title><style>" + page_style +
        "</style></head><body><h1>" + base + "</h1><p>" +
        html_escaped(closing_line(pack)) + "</p>";
    for (const pack_error &error : pack.errors)
        page += "<p class=\"error\">error: " +
                html_escaped(problem_of(error).words) + "</p>";
    for (const pack_warning &warning : pack.warnings)
        page += "<p class=\"warning\">warning: " +
                html_escaped(problem_of(warning).words) + "</p>";
    page += "<table><thead><tr><th>track</th><th>length</th><th>loop</th>"
            "<th>peak dBFS</th><th>LUFS</th><th>true peak dBTP</th>"
            "<th>silence s</th><th>seam</th><th>file</th><th>loop seam "
            "(blue left, green right, red the seam)</th></tr></thead><tbody>";
    for (const checked_track &track : pack.tracks)
        page += track_row(track);
    return page + "</tbody></table></body></html>\n";
}
