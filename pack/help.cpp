/*
 * Holds the fixed texts of the command line and sends them out in two ways. The help and the
 * version go through write_all to the sink the caller gives, and the outcome of that write is
 * returned. A command line that can't be used goes through report instead: one message chosen by
 * how the parsing ended, then the short usage lines. The build must define ZAVRICK_VERSION, or
 * compilation stops here.
 */
#include "pack/help.hpp"

#include <string>

#include "check/texts.hpp"
#include "io/report.hpp"

#ifndef ZAVRICK_VERSION
#error "ZAVRICK_VERSION comes from the build: build with CMake"
#endif

namespace {

constexpr const char *prefix = pack_prefix;

// The usage line, and the line its options run on to.
constexpr char usage[] =
    "Usage: zavrick-pack [-q] [-j JOBS] [--ffmpeg PROGRAM] [--loudness LUFS]";
// The 20 blanks are the width of "Usage: zavrick-pack ", so the options line up under those of the
// line above.
constexpr char usage_rest[] =
    "                    [--true-peak DBTP] [--force] TRACKLIST ROM";
// Has no "Usage: " of its own, unlike the first line: the format that prints it puts seven blanks
// there.
constexpr char check_usage[] =
    "zavrick-pack --check [-j JOBS] [--json] [--report PAGE] ROM [TRACKLIST]";

// Neighbouring literals join with nothing between them, so a printed line ends only at \n: "inside
// " and "them;" come out on one line. The usage lines are written out again here, so an option
// added to one must be added to the other. It has to stay an array, since its length is taken with
// sizeof.
constexpr char help[] =
    "Usage: zavrick-pack [-q] [-j JOBS] [--ffmpeg PROGRAM] [--loudness LUFS]\n"
    "                    [--true-peak DBTP] [--force] TRACKLIST ROM\n"
    "Makes the MSU-1 pack of ROM from the tracks TRACKLIST lists: BASE.msu\n"
    "(made empty where there is none) and BASE-N.pcm beside ROM, where BASE\n"
    "is ROM's name without its extension.\n"
    "\n"
    "TRACKLIST holds one track a line: NUMBER SOURCE LOOP [INTRO] [OPTION...]\n"
    "  NUMBER  the track number, 0 to 65535\n"
    "  SOURCE  any audio that ffmpeg reads, from TRACKLIST's folder\n"
    "  LOOP    frames at 44.1 kHz (551250), a time (12.5s, 1:02.5,\n"
    "          1:02:03.25), frames at another rate (612000@48000), any\n"
    "          of them after ~ for the best loop point near there\n"
    "          (~1:04.2), tags for the loop the source holds (its\n"
    "          LOOPSTART, or a WAVE file's smpl chunk), or once, for a\n"
    "          track that plays once (a jingle)\n"
    "  INTRO   audio that plays once before SOURCE\n"
    "  OPTION  start=TIME, end=TIME: where the track begins and ends in\n"
    "          SOURCE (LOOP still counts from its start); fade-in=TIME,\n"
    "          fade-out=TIME: a rise from silence, a fall to it;\n"
    "          gain=-3dB: the track's level changed\n"
    "Blanks separate the fields; \"#\" starts a comment; a name with blanks,\n"
    "\"#\" or quotes goes in double quotes, with \\\" for a quote inside "
    "them;\n"
    "any other backslash is itself, as in \"C:\\Music\\a b.flac\".\n"
    "\n"
    "  -j JOBS           make JOBS tracks at once (default: one for each "
    "processor)\n"
    "  -q                show no progress and no table\n"
    "  --ffmpeg PROGRAM  decode with PROGRAM (default: $ZAVRICK_FFMPEG, or\n"
    "                    ffmpeg on the PATH)\n"
    "  --loudness LUFS   bring every track to LUFS (-20), then its gain=\n"
    "  --true-peak DBTP  the ceiling that --loudness never passes (-1)\n"
    "  --force           make every track, even one whose inputs are as\n"
    "                    they were when it was made\n"
    "  -h, --help        show this help\n"
    "  --version         show the version\n"
    "\n"
    "A track whose level changes is worked out at more than 16 bits and\n"
    "brought to 16 bits once, with dither; any other is copied bit for bit.\n"
    "A track whose inputs, line and options are those it was made from is\n"
    "kept as it is.\n"
    "The list is checked whole before anything is made. Each track is\n"
    "written beside its place and put there only once it is whole: a track\n"
    "that fails, or a run that is stopped, leaves the old one as it was.\n"
    "The pack made is then checked as --check does, and its warnings shown.\n"
    "The status is 0 when every track was made, 1 otherwise.\n"
    "\n"
    "Usage: zavrick-pack --check [-j JOBS] [--json] [--report PAGE] ROM "
    "[TRACKLIST]\n"
    "Checks the pack beside ROM as a player finds it: BASE.msu, each\n"
    "BASE-N.pcm (its header, whole frames, some sound, its loop point), the\n"
    "files that look meant for it but will never play, and the tracks that\n"
    "TRACKLIST names and the pack lacks; measures each track's length, peak,\n"
    "clipping, loudness (LUFS), true peak, leading silence and loop seam.\n"
    "  --json            print the facts as one JSON object instead\n"
    "  --report PAGE     also write them to PAGE, an HTML page with a\n"
    "                    picture and a player of each loop seam\n"
    "The status is 1 when there is an error, 0 when there are only\n"
    "warnings (clicks, loudness, silence, clipping).\n";

} // namespace

outcome print_pack_help(const sink &out)
{
    // One less than the array's size, to leave out the terminating NUL.
    return write_all(out, help, sizeof help - 1);
}

outcome print_pack_version(const sink &out)
{
    // The three literals are joined by the compiler, so ZAVRICK_VERSION must be a quoted string:
    // "1.2.3" gives 19 characters to write and a NUL that is not.
    constexpr char version[] = "zavrick-pack " ZAVRICK_VERSION "\n";
    return write_all(out, version, sizeof version - 1);
}

void print_command_line_error(const pack_command_line &line)
{
    // A std::string gives the terminated text that %s needs.
    const std::string word(line.word);
    // Each case that reports leaves by break, to reach the usage lines below; a new ending needs a
    // case here, or it falls to the default and prints nothing.
    switch (line.ending) {
    case pack_command_line::unknown_option:
        report(prefix, "unknown option %s", word.c_str());
        break;
    case pack_command_line::missing_argument:
        report(prefix, "option %s needs an argument", word.c_str());
        break;
    case pack_command_line::bad_jobs:
        // Here the word is the refused value, not the option, which the message spells out itself.
        report(prefix, "-j takes a number of jobs from 1 to %u, not %s",
               most_jobs, word.c_str());
        break;
    // The only message that quotes no word.
    case pack_command_line::wrong_operands:
        report(prefix, "give a track list and a ROM (with --check: a ROM, "
                       "then perhaps a track list)");
        break;
    case pack_command_line::check_only:
        report(prefix, "%s goes with --check only", word.c_str());
        break;
    case pack_command_line::make_only:
        report(prefix, "%s makes a pack: it does not go with --check",
               word.c_str());
        break;
    case pack_command_line::bad_loudness:
        // The bounds come from constants, but the default in brackets is typed by hand, here and
        // in the help: changing it means changing both.
        report(prefix,
               "--loudness takes a loudness in LUFS from %g to %g (-20), "
               "not %s",
               quietest_target, loudest_target, word.c_str());
        break;
    case pack_command_line::bad_true_peak:
        report(prefix,
               "--true-peak takes a ceiling in dBTP from %g to %g (-1), "
               "not %s",
               lowest_ceiling, highest_ceiling, word.c_str());
        break;
    // Any other ending returns before the usage lines, so nothing at all is printed.
    default:
        return;
    }
    // The empty prefix replaces the one the messages carry. Seven blanks, the width of "Usage: ",
    // put the --check form under the first command.
    report("", "%s\n%s\n       %s", usage, usage_rest, check_usage);
}
