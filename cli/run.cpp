#include "cli/run.hpp"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "cli/options.hpp"
#include "cli/run_state.hpp"
#include "cli/texts.hpp"
#include "io/report.hpp"
#include "track/track_writer.hpp"
#include "wav/wav_header.hpp"

namespace {

bool is_regular(int fd)
{
    const auto facts = examine(fd);
    return facts && facts->kind == file_kind::regular;
}

// The open input, if any, that is also the file at `fd`.
const source *input_at(const run_state &state, int fd)
{
    if (state.intro && same_file(state.intro->fd, fd))
        return &*state.intro;
    if (state.main_input && same_file(state.main_input->fd, fd))
        return &*state.main_input;
    return nullptr;
}

// The open input, if any, that the run would write over: one named by -o,
// or standard output when it is the output and a regular file.
const source *input_written(const run_state &state)
{
    for (const auto &file : state.output_files) {
        if (const source *input = input_at(state, file.fd.get()))
            return input;
    }
    if (state.output_files.empty() && is_regular(STDOUT_FILENO))
        return input_at(state, STDOUT_FILENO);
    return nullptr;
}

// Empties every regular file that -o named, unless it is one of the open
// inputs, so that a run leaves no part of a track behind.
std::optional<io_error> empty_outputs(const run_state &state)
{
    for (const auto &file : state.output_files) {
        const int fd = file.fd.get();
        if (!is_regular(fd) || input_at(state, fd))
            continue;
        if (const auto error = empty_file(fd))
            return io_error{true, file.name, *error};
    }
    return std::nullopt;
}

// Ends a run that failed. The failure is reported already, and a file that
// can't be emptied now has no better place to be reported.
int fail(const run_state &state)
{
    empty_outputs(state);
    return 1;
}

int usage_error(const run_state &state, const char *format, char letter)
{
    report(format, letter);
    print_usage();
    return fail(state);
}

int show_help(const run_state &state)
{
    empty_outputs(state);
    if (auto error = print_help(sink{STDOUT_FILENO, "stdout"})) {
        report_io_error(*error);
        return 1;
    }
    return 0;
}

// Closes the output, where a file system may report a write that failed
// late; a file left incomplete that way is emptied by its name.
std::optional<io_error> close_output(run_state &state)
{
    const bool named = !state.output_files.empty();
    const int fd =
        named ? state.output_files.back().fd.release() : state.output.fd;
    // Linux releases the descriptor even when a signal interrupts close.
    if (::close(fd) == 0 || errno == EINTR)
        return std::nullopt;
    const io_error error{true, state.output.name, errno};
    if (named)
        ::truncate(state.output.name, 0);
    return error;
}

} // namespace

int run(int argc, const char *const *argv)
{
    run_state state;

    const option_scan scan = scan_options(argc, argv);
    for (const scanned_option &option : scan.options) {
        if (option.kind == scanned_option::unknown)
            return usage_error(state, "Unknown option -%c", option.letter);
        if (option.kind == scanned_option::missing_argument)
            return usage_error(state, "Option -%c requires an argument",
                               option.letter);
        switch (option.letter) {
        case 'h':
            return show_help(state);
        case 'o': {
            unique_fd file = open_for_writing(option.argument);
            if (!file) {
                report("can't open %s", option.argument);
                return fail(state);
            }
            state.output = sink{file.get(), option.argument};
            state.output_files.push_back({std::move(file), option.argument});
            break;
        }
        case 'l':
            state.loop_point = parse_loop_point(option.argument);
            break;
        case 'i':
            state.intro_file = open_for_reading(option.argument);
            if (!state.intro_file) {
                report("can't open %s", option.argument);
                return fail(state);
            }
            state.intro =
                source{state.intro_file.get(), option.argument, false};
            break;
        }
    }

    const int operands = argc - scan.first_operand;
    if (operands == 0)
        return show_help(state);
    if (operands > 1) {
        std::fputs("Too many input files.\n", stderr);
        print_usage();
        return fail(state);
    }

    const char *name = argv[scan.first_operand];
    if (name[0] == '-') {
        std::fputs("Reading from stdin.\n", stderr);
        set_binary_mode(STDIN_FILENO);
        state.main_input = source{STDIN_FILENO, "stdin", true};
    } else {
        state.main_file = open_for_reading(name);
        if (!state.main_file) {
            report("can't open %s", name);
            return fail(state);
        }
        state.main_input = source{state.main_file.get(), name, false};
    }

    if (const source *input = input_written(state)) {
        report("%s: input file is output file", input->name);
        return 1;
    }
    if (auto error = empty_outputs(state)) {
        report_io_error(*error);
        return 1;
    }

    if (state.intro) {
        const auto size = check_wav_header(*state.intro);
        if (!size) {
            report("Intro file did not validate.");
            return fail(state);
        }
        state.loop_point = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(state.loop_point) +
            held_frames(*state.intro, *size));
    }

    if (!check_wav_header(*state.main_input)) {
        report("Input WAV data did not validate.");
        return fail(state);
    }

    if (state.output_files.empty())
        set_binary_mode(STDOUT_FILENO);
    if (auto error = write_track(state.output, state.loop_point,
                                 state.intro ? &*state.intro : nullptr,
                                 *state.main_input)) {
        report_io_error(*error);
        return fail(state);
    }
    if (auto error = close_output(state)) {
        report_io_error(*error);
        return 1;
    }
    return 0;
}
