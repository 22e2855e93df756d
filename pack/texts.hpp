// Every word zavrick-pack says: its help, its messages and their prefix,
// the list's errors, the reasons a track failed, the progress line and the
// summary table. Names are shown as io/report shows them, safely.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/file.hpp"
#include "pack/command_line.hpp"
#include "pack/make_track.hpp"
#include "pack/track_list.hpp"

// Writes the help text to `out`.
outcome print_pack_help(const sink &out);
// Writes "zavrick-pack VERSION" to `out`.
outcome print_pack_version(const sink &out);

// What the command line got wrong, then the usage line.
void print_command_line_error(const pack_command_line &line);

// "LIST:LINE:COLUMN: what is wrong".
void print_list_error(std::string_view list, const list_error &error);
// The run's own failures, before any track is made.
void print_cannot_read_list(std::string_view list, int errno_value);
void print_list_too_large(std::string_view list);
void print_bad_rom(std::string_view rom, int errno_value);
void print_cannot_make_msu(std::string_view msu, int errno_value);
// `named` is the decoder that was looked for: "ffmpeg" on the PATH, or
// the one that the command line or ZAVRICK_FFMPEG names.
void print_no_ffmpeg(std::string_view named);
void print_nothing_to_make(std::string_view list);

// A failed track, on standard error: the track, its source, the reason,
// and the decoder's own words, each line under the track's.
void print_track_failure(unsigned number, std::string_view source,
                         const track_failure &why);

// The reason of a failed track in a few words, for the table.
std::string reason_of(const track_failure &why);
// A warning of a made track, for the table and the messages.
std::string warning_of(const short_decode &warning);

// `frames` at 44.1 kHz as m:ss.mmm.
std::string time_of(std::uint64_t frames);

// The progress line, without a line end: "made 5 of 17, 3 running, 1
// failed, 0:12".
std::string progress_line(std::size_t done, std::size_t total,
                          std::size_t running, std::size_t failed,
                          std::uint64_t elapsed_ms);

// One track of the summary, for the table.
struct summary_row {
    unsigned number;
    std::string_view source;
    const result<track_made, track_failure> *outcome;
};

// The summary table, header first, a line for each row, and the closing
// line that counts them.
std::string summary_table(const summary_row *rows, std::size_t count);
