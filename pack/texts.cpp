/*
 * Turns the errors, complaints, warnings and results of a pack run into the words the user reads.
 * The helpers in the unnamed namespace put one value each into a phrase, and the public functions
 * join those phrases into whole messages. say(), print_list_error() and print_track_failure() send
 * theirs straight to report(), while the functions for the progress line and the summary table
 * return strings and leave the printing to the caller. reason_of() serves both the failure
 * messages and the table, so a track fails in the same words in both places. No state is kept
 * between calls: error numbers come in as arguments, and the width of the progress line belongs to
 * the caller.
 */
#include "pack/texts.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "check/problems.hpp"
#include "check/texts.hpp"
#include "io/format.hpp"
#include "io/report.hpp"
#include "io/unicode_forms.hpp"
#include "pack/lines.hpp"

namespace {

// Opens the lines of say() and print_track_failure(). print_list_error() passes "" instead, so
// that its line starts with the list's name and position.
constexpr const char *prefix = pack_prefix;

// The text belongs to the C runtime and a later strerror() may overwrite it, so print or copy it
// before asking for another.
const char *reason_of_errno(int errno_value)
{
    return std::strerror(errno_value);
}

const char *name_of(track_input input)
{
    return input == track_input::intro ? "intro" : "source";
}

// Shared by bad_loop and bad_option in what_is_wrong(), so a hint here has to read well after a
// loop point and after an option with a time. Where only the unit is missing, the field comes back
// with an "s" added: 12.5 gives "a time needs its unit: 12.5s".
std::string loop_hint(const list_error &error)
{
    switch (error.loop) {
    case loop_problem::needs_unit:
        return "a time needs its unit: " + error.field + "s";
    case loop_problem::has_separator:
        return "write the frames as digits alone, with no separator";
    case loop_problem::has_sign:
        return "a loop point has no sign: it counts frames from the start";
    case loop_problem::too_large:
        return "more frames than a track can hold";
    case loop_problem::no_rate:
        return "the rate after @ must be above 0";
    case loop_problem::not_a_loop_point:
        // Leaves the switch for the general hint below. With no default label, a compiler that
        // checks switches over enums can point out a new loop_problem that has no case.
        break;
    }
    return "give frames (551250), a time (12.5s, 1:02.5, 1:02:03.25), "
           "frames at a rate (612000@48000) or once";
}

// Gives the part that follows "list:line:column: " in print_list_error(). Which other members of
// the error must be filled depends on the problem: errno_value for unreadable, other_line for
// duplicate_number, and other_file for unreadable (optional there), no_loop_of_its_own and
// own_file, with a different meaning in each.
std::string what_is_wrong(const list_error &error)
{
    const std::string field = shown(error.field);
    switch (error.problem) {
    case list_problem::not_utf8:
        return "not UTF-8 text";
    case list_problem::control_character:
        return "a control character";
    case list_problem::unclosed_quote:
        return "this quote is never closed";
    case list_problem::quote_inside_field:
        return "a quote inside a field; put the whole field in double quotes";
    case list_problem::text_after_quote:
        return "a blank must follow the closing quote";
    case list_problem::empty_name:
        return "an empty name";
    case list_problem::no_source:
        return "the line ends before SOURCE (NUMBER SOURCE LOOP [INTRO])";
    case list_problem::no_loop:
        return "the line ends before LOOP (NUMBER SOURCE LOOP [INTRO])";
    case list_problem::too_many_fields:
        return "one field too many: " + field +
               " (quote a name with blanks; \"#\" starts a comment)";
    case list_problem::bad_number:
        return "track number " + field + " is not a decimal number";
    case list_problem::number_too_large:
        return "track number " + field + " is above 65535";
    case list_problem::bad_loop:
        return "loop point " + field + " is not taken: " + loop_hint(error);
    case list_problem::unreadable:
        // other_file is set here when the folder has the same name in the other Unicode form. A
        // name that decomposing leaves unchanged is already NFD. One with é as the single U+00E9
        // changes, to e and U+0301, and so is called NFC. The two look alike on screen, which is
        // why the user is told to copy the name.
        if (!error.other_file.empty())
            return "can't read " + field + ": " +
                   reason_of_errno(error.errno_value) +
                   "; the folder holds the same name in the other Unicode "
                   "form (" +
                   (decomposed(error.other_file) == error.other_file
                        ? "NFD, its accents apart"
                        : "NFC, its accents joined") +
                   "): copy the file's name into the list";
        return "can't read " + field + ": " +
               reason_of_errno(error.errno_value);
    case list_problem::intro_like_a_loop:
        return "an intro named " + field +
               "? write the loop point in one word (12.5s, 551250), or "
               "quote an intro of that name";
    case list_problem::unknown_option:
        return "no option " + field +
               ": give start=, end=, fade-in= or fade-out= with a TIME, or "
               "gain= with its dB (gain=-3dB)";
    case list_problem::bad_gain:
        return "option " + field +
               " is not taken: give a gain in dB from -60dB to +60dB, as "
               "gain=-3dB";
    case list_problem::fade_too_long:
        return "the fades are longer than the track between start= and end=";
    case list_problem::bad_option:
        return "option " + field + " is not taken: " + loop_hint(error);
    case list_problem::option_twice:
        return "option " + field + " is given twice";
    case list_problem::start_after_end:
        return "the track ends at end= before it starts at start=";
    case list_problem::loop_before_start:
        return "loop point " + field +
               " is before start=: the loop point counts from the "
               "source's start";
    case list_problem::loop_after_end:
        return "loop point " + field + " is not before end=";
    case list_problem::no_loop_of_its_own:
        return shown(error.other_file) + " has no loop of its own: give LOOP";
    case list_problem::own_file:
        return "can't make a track of " + field + ": it is " +
               error.other_file + ", which this pack writes";
    case list_problem::duplicate_number:
        return "track " + field + " is listed again; line " +
               std::to_string(error.other_line) + " has it first";
    }
    // Reached only by a value that is none of the cases above; the message is then empty.
    return {};
}

// A phrase without its subject: reason_of() puts "ffmpeg " before it and the input after it, as in
// "ffmpeg ended with status 1 on its source". What ended.code means depends on ended.how: a
// signal's number, a crash status or an exit status.
std::string ending_of(const process_ending &ended)
{
    switch (ended.how) {
    case process_ending::killed:
        return "was killed by signal " + std::to_string(ended.code);
    case process_ending::crashed: {
        char status[16];
        // The code is held as an int, so a Windows status such as 0xC0000005 arrives as
        // -1073741819. The cast to unsigned brings back the same 32 bits, and %08X prints them as
        // the familiar 0xC0000005: ten characters, well within the buffer.
        std::snprintf(status, sizeof status, "0x%08X",
                      static_cast<unsigned>(ended.code));
        return std::string("crashed with status ") + status;
    }
    case process_ending::exited:
        break;
    }
    return "ended with status " + std::to_string(ended.code);
}

std::string io_reason_of(const io_error &error)
{
    // Only the last branch looks at errno_value; the three named reasons have words of their own
    // and need no error number.
    const char *reason = error.reason == io_error::got_shorter
                             ? "it ended before its declared length"
                         : error.reason == io_error::changed_meanwhile
                             ? "it changed while it was written"
                         : error.reason == io_error::in_use
                             ? "Another program has it open"
                             : reason_of_errno(error.errno_value);
    return std::string(error.way == io_error::writing ? "can't write "
                                                      : "can't read ") +
           shown(error.name ? error.name : "") + ": " + reason;
}

// Names no input, because reason_of() adds " from its source" or " from its intro" after it.
// Reasons other than the two cases below, including one added later, get the sentence on the
// stream's format.
std::string header_reason_of(const header_error &error)
{
    switch (error.reason) {
    case header_error::unreadable:
        return io_reason_of(error.read_error);
    case header_error::cut_off:
        return "ffmpeg gave no audio";
    default:
        break;
    }
    return "ffmpeg gave no 16-bit 44.1 kHz stereo WAVE stream";
}

// The loop point as the table shows it: "once", or its frame and time,
// and where it was looked for, how far it moved ("~+7").
std::string loop_cell(const summary_row &row, const track_made &track)
{
    if (row.plays == playing::once)
        return "once";
    std::string cell = std::to_string(track.loop_point) + " (" +
                       time_of(track.loop_point) + ")";
    if (row.choice == loop_choice::nearby) {
        // The sign is written by hand because std::to_string() gives no plus, and the number then
        // goes in without its own: -7 becomes " ~-7" and 7 becomes " ~+7".
        cell += track.loop_moved < 0 ? " ~-" : " ~+";
        cell += std::to_string(track.loop_moved < 0 ? -track.loop_moved
                                                    : track.loop_moved);
    }
    return cell;
}

// What the table says of the level of a track that the pack's loudness
// did not bring to the target.
std::optional<std::string> level_note(const track_made &track)
{
    // No level on the track means there is nothing to say, just as when the target was reached.
    // summary_table() adds a note only where this returns one.
    if (!track.level)
        return std::nullopt;
    char text[96];
    switch (track.level->outcome) {
    case pack_level::reached:
        return std::nullopt;
    case pack_level::held:
        std::snprintf(text, sizeof text,
                      "%.1f LUFS: held by the true-peak ceiling",
                      track.level->loudness);
        return std::string(text);
    case pack_level::unmeasured:
        return "kept its level: shorter than the 400 ms that loudness is "
               "measured over";
    case pack_level::silent:
        return "kept its level: silent";
    }
    return std::nullopt;
}

} // namespace

void print_list_error(std::string_view list, const list_error &error)
{
    // Copied because %s needs a closing null, which a string_view doesn't promise. say() and
    // print_track_failure() copy their names for the same reason.
    const std::string name(list);
    report("", "%s:%u:%u: %s", name.c_str(), error.line, error.column,
           what_is_wrong(error).c_str());
}

// `name` is whatever the complaint speaks of: a list, a ROM, a decoder, or for more_list_errors
// the count as text. no_ffmpeg doesn't use it. errno_value counts only for cannot_read_list,
// bad_rom, cannot_make_msu and cannot_run_decoder; the reason is looked up for the others too but
// not printed.
void say(pack_complaint what, std::string_view name, int errno_value)
{
    const std::string shown_name(name);
    const char *const named = shown_name.c_str();
    const char *const reason = reason_of_errno(errno_value);
    switch (what) {
    case pack_complaint::cannot_read_list:
        report(prefix, "can't read %s\n%s", named, reason);
        break;
    case pack_complaint::list_too_large:
        report(prefix, "%s is too large for a track list", named);
        break;
    case pack_complaint::no_track:
        report(prefix, "%s lists no track", named);
        break;
    case pack_complaint::bad_rom:
        report(prefix, "can't find the ROM %s\n%s", named, reason);
        break;
    case pack_complaint::rom_is_a_folder:
        report(prefix,
               "the ROM %s is a folder: zavrick-pack makes packs for ROM "
               "files",
               named);
        break;
    case pack_complaint::rom_is_no_file:
        report(prefix,
               "the ROM %s is no file but a pipe or a device: name the "
               "ROM file",
               named);
        break;
    case pack_complaint::cannot_make_msu:
        report(prefix, "can't make %s\n%s", named, reason);
        break;
    case pack_complaint::msu_not_a_file:
        report(prefix,
               "%s is no file (a folder, or a link to nothing): no player "
               "would find the pack",
               named);
        break;
    case pack_complaint::no_ffmpeg:
        // The hint is defined with the platform's process code, since how to get ffmpeg depends on
        // the system.
        report(prefix, "ffmpeg is not on the PATH\n%s", ffmpeg_install_hint);
        break;
    case pack_complaint::cannot_run_decoder:
        report(prefix, "can't run the decoder %s: %s", named, reason);
        break;
    case pack_complaint::decoder_not_on_path:
        report(prefix, "can't run the decoder %s: it is not on the PATH",
               named);
        break;
    case pack_complaint::decoder_in_quotes:
        report(prefix,
               "can't run the decoder %s: give its name without the quotes",
               named);
        break;
    case pack_complaint::list_is_the_rom:
        report(prefix,
               "the track list and the ROM are one file, %s: give the "
               "track list, then the ROM",
               named);
        break;
    case pack_complaint::names_swapped:
        report(prefix,
               "%s is no track list but a ROM, it seems, and the ROM a "
               "track list: give the list first (zavrick-pack TRACKLIST ROM)",
               named);
        break;
    case pack_complaint::check_names_swapped:
        report(prefix,
               "%s is no ROM but a track list, it seems, and the list a ROM: "
               "give the ROM first (zavrick-pack --check ROM TRACKLIST)",
               named);
        break;
    case pack_complaint::more_list_errors:
        report(prefix, "and %s more errors in the list", named);
        break;
    }
}

void print_track_failure(unsigned number, std::string_view source,
                         const track_failure &why)
{
    const std::string name(source);
    report(prefix, "track %u (%s): %s", number, name.c_str(),
           reason_of(why).c_str());
    // The loop has no step of its own: take_line() cuts the line it returns off the front of
    // `rest`, and the loop ends when nothing is left. Each line repeats the track's number so that
    // it can still be told whose it is. A decoder that said nothing adds no line.
    for (std::string_view rest = why.decoder_says; !rest.empty();) {
        const std::string said(take_line(rest));
        report(prefix, "track %u: %s", number, said.c_str());
    }
}

// `kind` decides which member of the failure is read, so whoever makes a track_failure must fill
// the one that goes with its kind: `ending` and `input` for decoder_failed, `header` and `input`
// for not_cd_audio, `io_failure` for io, `shape` for bad_track.
std::string reason_of(const track_failure &why)
{
    switch (why.kind) {
    case track_failure::cannot_start:
        // The system's own words win over the errno value. On Windows, failure_of_last_error()
        // gives such words together with a plain EINVAL, which would tell the user little by
        // itself.
        return std::string("can't start ffmpeg: ") +
               (why.system_says.empty() ? reason_of_errno(why.errno_value)
                                        : why.system_says);
    case track_failure::decoder_failed:
        return std::string("ffmpeg ") + ending_of(why.ending) + " on its " +
               name_of(why.input);
    case track_failure::not_cd_audio:
        return header_reason_of(why.header) + " from its " + name_of(why.input);
    case track_failure::io:
        return io_reason_of(why.io_failure);
    case track_failure::loop_too_large:
        return "the intro and the loop point together pass 32 bits";
    case track_failure::fades_too_long:
        return "its fades are longer than the track";
    case track_failure::bad_track: {
        // A track fails its check only for a problem it has.
        const auto found = problems_of(why.shape);
        // Only the first problem is told. The test for empty is needed because front() of an empty
        // container is undefined.
        return found.empty() ? std::string() : found.front().words;
    }
    }
    return {};
}

std::string warning_of(const short_decode &warning)
{
    auto seconds = [](std::uint64_t ms) {
        char text[32];
        // The milliseconds need their leading zeros: 61005 ms is "61.005 s", and without %03 it
        // would read 61.5. Even the largest 64-bit count takes 24 bytes with its null, so 32 are
        // enough.
        std::snprintf(text, sizeof text, "%llu.%03llu s",
                      static_cast<unsigned long long>(ms / 1000),
                      static_cast<unsigned long long>(ms % 1000));
        return std::string(text);
    };
    return std::string("its ") + name_of(warning.input) + " decoded to " +
           seconds(warning.decoded_ms) + " of the " +
           seconds(warning.declared_ms) + " it declares";
}

// `width` is the length of the line drawn last. Start it at 0 and pass the same variable each
// time, since it is read here and then updated. It counts bytes, which equal columns for plain
// ASCII such as progress_line() gives.
std::string drawn_over(std::string_view line, std::size_t &width, redraw how)
{
    std::string drawn = how == redraw::by_escape ? "\r\033[K" : "\r";
    drawn += line;
    // Blanks over what is left of a longer line before it.
    if (how == redraw::by_blanks && line.size() < width)
        drawn.append(width - line.size(), ' ');
    // Must come after the comparison above, which needs the old width. The blanks aren't counted,
    // because they leave nothing visible to cover next time.
    width = line.size();
    return drawn;
}

// Takes the width that drawn_over() left. Both forms end with the cursor at the start of an empty
// line, so what is printed next starts there; that is what the second \r is for after the blanks.
std::string cleared(std::size_t width, redraw how)
{
    if (how == redraw::by_escape)
        return "\r\033[K";
    std::string clear = "\r";
    clear.append(width, ' ');
    clear += '\r';
    return clear;
}

std::string progress_line(std::size_t done, std::size_t total,
                          std::size_t running, std::size_t failed,
                          std::uint64_t elapsed_ms)
{
    // Part seconds are dropped, and minutes aren't carried into hours: 125999 ms shows as 2:05,
    // and an hour as 60:00.
    const std::uint64_t seconds = elapsed_ms / 1000;
    char text[128];
    std::snprintf(text, sizeof text,
                  "%zu of %zu tracks done, %zu running, %zu failed, "
                  "%llu:%02llu",
                  done, total, running, failed,
                  static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

// Reads *row.outcome without a check, so each row must have its outcome before the call. The
// widths given to pad(), and the eight characters of "kept    ", "made    " and "FAILED  ", match
// the headings; change them together. With a count of 0 it gives the headings and the totals.
std::string summary_table(const summary_row *rows, std::size_t count)
{
    std::string table = "track  length     loop                     intro     "
                        "result  source\n";
    // `made` counts the kept tracks too, and the last line subtracts them: four good tracks of
    // which one was kept, and one failure, give "5 tracks: 3 made, 1 kept, 1 failed". `warned`
    // counts warnings, not tracks, so one track can add several.
    std::size_t made = 0, kept = 0, failed = 0, warned = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const summary_row &row = rows[i];
        std::string line = pad(std::to_string(row.number), 5) + "  ";
        // Collected apart from the line because the source's name has yet to end the row; the
        // notes go below it. Each starts with its own line break.
        std::string notes;
        if (*row.outcome) {
            const track_made &track = row.outcome->value();
            ++made;
            line += pad(time_of(track.frames), 11);
            line += pad(loop_cell(row, track), 25);
            line +=
                pad(track.intro_frames ? time_of(track.intro_frames) : "-", 10);
            line += track.kept ? "kept    " : "made    ";
            kept += track.kept ? 1 : 0;
            // A note on the level isn't a warning and leaves `warned` alone. Clipping below is one
            // warning, however many samples it touched.
            if (const auto level = level_note(track))
                notes += "\n       note: " + *level;
            if (track.clipped > 0) {
                ++warned;
                notes += "\n       warning: its change of level clipped " +
                         std::to_string(track.clipped) + " samples";
            }
            for (const short_decode &warning : track.warnings) {
                ++warned;
                notes += "\n       warning: " + warning_of(warning);
            }
            for (const std::string &warning : row.checked) {
                ++warned;
                notes += "\n       warning: " + warning;
            }
        } else {
            ++failed;
            line += pad("-", 11) + pad("-", 25) + pad("-", 10) + "FAILED  ";
            // A failed track has no track_made to read, so its columns hold dashes and its reason
            // is the only note.
            notes = "\n       " + reason_of(row.outcome->error());
        }
        table += line + shown(row.source) + notes + "\n";
    }
    // The kept tracks are named only when there are some, so a run that made everything afresh
    // doesn't mention them.
    table += std::to_string(count) + (count == 1 ? " track: " : " tracks: ") +
             std::to_string(made - kept) + " made, " +
             (kept ? std::to_string(kept) + " kept, " : std::string()) +
             std::to_string(failed) + " failed, " + std::to_string(warned) +
             (warned == 1 ? " warning\n" : " warnings\n");
    return table;
}
