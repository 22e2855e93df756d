/*
 * Turns a track's measures and a pack's totals into the short texts that are shown. A cell starts
 * from a raw count or fraction, goes through decibels or seconds where it needs a unit, and ends
 * as text with few digits. A level that doesn't exist becomes "none", while a track that failed to
 * read or is no track gets dashes throughout.
 */
#include "check/cells.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "io/format.hpp"

namespace {

std::string one_decimal(std::optional<double> value)
{
    return value ? number("%.1f", *value) : "none";
}

std::string plural(std::size_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string seam_of(const checked_track &track, const track_measures &m)
{
    if (track.plays == playing::once)
        return "once";
    if (!m.seam)
        return "-";
    // At most "99999 click", so that the column keeps apart from the next.
    const double score = std::min(m.seam->score, 99999.0);
    return number(score < 100 ? "%.1f" : "%.0f", score) +
           (m.seam->clicks ? " click" : "");
}

} // namespace

std::string number(const char *format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::optional<double> decibels(double fraction)
{
    if (fraction <= 0)
        return std::nullopt;
    return 20 * std::log10(fraction);
}

double seconds(std::uint64_t frames)
{
    return static_cast<double>(frames) / 44100;
}

std::array<std::string, 7> cells_of(const checked_track &track)
{
    // The failed read is tested first, since value() holds measures only where reading succeeded.
    if (!track.measured ||
        (track.measured.value().shape.problems & not_a_track))
        return {"-", "-", "-", "-", "-", "-", "-"};
    const track_measures &m = track.measured.value();
    // The peak is an integer magnitude, so it is first divided down to a fraction: 16384 gives 0.5
    // and shows as -6.0. The true peak is a fraction already.
    return {time_of(m.shape.frames),
            std::to_string(m.shape.loop_point),
            one_decimal(decibels(m.peak / 32768.0)),
            one_decimal(m.loudness),
            one_decimal(decibels(m.true_peak)),
            number("%.2f", seconds(m.leading_silence)),
            seam_of(track, m)};
}

std::string closing_line(const pack_check &pack)
{
    std::string line = plural(pack.tracks.size(), "track", "tracks");
    if (pack.median_loudness)
        line += ", median loudness " + number("%.1f", *pack.median_loudness) +
                " LUFS";
    return line + ": " + plural(pack.error_count(), "error", "errors") + ", " +
           plural(pack.warning_count(), "warning", "warnings") + "\n";
}
