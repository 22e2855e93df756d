#include "cli/run.hpp"

#include <cerrno>
#include <tuple>
#include <unistd.h>

#include "cli/options.hpp"
#include "cli/run_state.hpp"
#include "cli/texts.hpp"
#include "io/report.hpp"
#include "track/copy_stream.hpp"
#include "track/track_writer.hpp"
#include "wav/wav_header.hpp"

namespace {

// How a run ends. A step that returns no ending lets the run go on.
enum class ending { converted, help, failure };
using step_result = std::optional<ending>;

// The input that the command line names and that is the file `id`, if
// there is one: the argument of an -i, a word after the options, or
// standard input for such a word that begins with "-". Files are compared
// by identity, not opened, so that this works before the inputs are open
// and whatever ends the run.
const char *input_that_is(const run_state &state, const file_id &id)
{
    option_scanner scanner(state.argc, state.argv);
    while (const auto option = scanner.next()) {
        if (option->kind == scanned_option::option && option->letter == 'i' &&
            identify(option->argument) == id)
            return option->argument;
    }
    for (int i = scanner.first_operand(); i < state.argc; ++i) {
        const char *word = state.argv[i];
        const bool from_stdin = word[0] == '-';
        if ((from_stdin ? identify(STDIN_FILENO) : identify(word)) == id)
            return from_stdin ? "stdin" : word;
    }
    return nullptr;
}

step_result fail_with_usage(const char *format, char letter)
{
    report(format, letter);
    print_notice(notice::usage);
    return ending::failure;
}

// Reports a failure that the run's own messages say nothing more about.
step_result fail(const io_error &error)
{
    report_io_error(error);
    return ending::failure;
}

// Opens `path` into `file` with `open`; a file that can't be opened has
// the one message that says so, without a reason.
step_result open_path(result<unique_fd> (*open)(const char *), const char *path,
                      unique_fd &file)
{
    auto opened = open(path);
    if (!opened) {
        report("can't open %s", path);
        return ending::failure;
    }
    file = std::move(opened.value());
    return std::nullopt;
}

// Opens the file of an -o. It is emptied at once, unless it is one of the
// inputs: then it is left as it is, and the run refuses to go on later.
step_result open_output(run_state &state, const char *path)
{
    unique_fd file;
    if (const auto end = open_path(open_for_writing, path, file))
        return end;
    const int fd = file.get();
    const auto id = identify(fd);
    const char *input = id ? input_that_is(state, *id) : nullptr;
    if (input && !state.input_as_output)
        state.input_as_output = input;
    if (!input && is_regular(fd)) {
        if (const auto emptied = empty_file(sink{fd, path}); !emptied)
            return fail(emptied.error());
    }
    state.output = output_file(std::move(file), path, input);
    return std::nullopt;
}

step_result open_input(input_file &in, const char *path)
{
    unique_fd file;
    if (const auto end = open_path(open_for_reading, path, file))
        return end;
    in = input_file(std::move(file), path);
    return std::nullopt;
}

step_result scan_command_line(run_state &state)
{
    option_scanner scanner(state.argc, state.argv);
    while (const auto option = scanner.next()) {
        if (option->kind == scanned_option::unknown)
            return fail_with_usage("Unknown option -%c", option->letter);
        if (option->kind == scanned_option::missing_argument)
            return fail_with_usage("Option -%c requires an argument",
                                   option->letter);
        step_result end;
        switch (option->letter) {
        case 'h':
            return ending::help;
        case 'o':
            end = open_output(state, option->argument);
            break;
        case 'l':
            state.loop_point = parse_loop_point(option->argument);
            break;
        case 'i':
            end = open_input(state.intro, option->argument);
            break;
        }
        if (end)
            return end;
    }
    state.operand = scanner.first_operand();
    const int operands = state.argc - state.operand;
    if (operands == 0)
        return ending::help;
    if (operands > 1) {
        print_notice(notice::too_many_input_files);
        print_notice(notice::usage);
        return ending::failure;
    }
    return std::nullopt;
}

step_result open_main_input(run_state &state)
{
    const char *name = state.argv[state.operand];
    if (name[0] != '-')
        return open_input(state.main_input, name);
    print_notice(notice::reading_from_stdin);
    set_binary_mode(STDIN_FILENO);
    state.main_input = input_file::standard_input();
    return std::nullopt;
}

// A track written over one of its inputs would destroy it as it is read.
step_result refuse_to_write_an_input(run_state &state)
{
    const char *input = state.input_as_output;
    if (!input && !state.output.named() && is_regular(STDOUT_FILENO))
        input = input_that_is(state, *identify(STDOUT_FILENO));
    if (!input)
        return std::nullopt;
    report("%s: input file is output file", input);
    return ending::failure;
}

// Checks the header of `in` and measures its samples into `samples`; a
// header that is not taken is reported, then `not_taken`.
step_result check_input(const input_file &in, sample_extent &samples,
                        const char *not_taken)
{
    const auto size = check_wav_header(in.get());
    if (!size) {
        report_header_error(size.error());
        report("%s", not_taken);
        return ending::failure;
    }
    const auto measured = measure_samples(in.get(), size.value());
    if (!measured)
        return fail(measured.error());
    samples = measured.value();
    return std::nullopt;
}

// The loop point goes before the samples, so the intro's length must be
// known first: an intro that can't be measured where it is (not a regular
// file) is copied into an unnamed temporary file, and measured there.
step_result copy_intro_to_a_file(run_state &state)
{
    const char *folder = temporary_folder();
    auto copy = open_temporary(folder);
    if (!copy)
        return fail(copy.error());
    const int fd = copy.value().get();
    if (const auto copied = copy_stream(state.intro.get(), sink{fd, folder});
        !copied)
        return fail(copied.error());
    if (const auto rewound = seek(source{fd, folder, source::named}, 0);
        !rewound)
        return fail(rewound.error());
    state.intro = input_file(std::move(copy.value()), folder);
    const auto measured =
        measure_samples(state.intro.get(), state.intro_samples.declared_size);
    if (!measured)
        return fail(measured.error());
    state.intro_samples = measured.value();
    return std::nullopt;
}

step_result take_intro(run_state &state)
{
    if (!state.intro)
        return std::nullopt;
    if (const auto end = check_input(state.intro, state.intro_samples,
                                     "Intro file did not validate."))
        return end;
    if (!state.intro_samples.length) {
        if (const auto end = copy_intro_to_a_file(state))
            return end;
    }
    const auto frames = static_cast<std::uint32_t>(
        state.intro_samples.length.value_or(0) / frame_size);
    state.loop_point = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(state.loop_point) + frames);
    return std::nullopt;
}

step_result check_main_input(run_state &state)
{
    return check_input(state.main_input, state.main_samples,
                       "Input WAV data did not validate.");
}

// Closes the output, where a file system may report a write that failed
// late; a file left incomplete that way is emptied by its name.
done close_output(output_file &output)
{
    const sink out = output.get();
    const int fd = output.named() ? output.release() : out.fd;
    // Linux releases the descriptor even when a signal interrupts close.
    if (::close(fd) == 0 || errno == EINTR)
        return {};
    const io_error error{io_error::writing, out.name, errno};
    // Failing already, the run has nothing to add if this fails too.
    if (fd != STDOUT_FILENO)
        std::ignore = ::truncate(out.name, 0);
    return error;
}

ending write_output(run_state &state)
{
    if (state.output.named())
        state.output.guard();
    else
        set_binary_mode(STDOUT_FILENO);
    const track_part intro{state.intro.get(), state.intro_samples};
    const track_part main_input{state.main_input.get(), state.main_samples};
    auto written = write_track(state.output.get(), state.loop_point,
                               state.intro ? &intro : nullptr, main_input);
    if (written)
        written = close_output(state.output);
    if (!written) {
        report_io_error(written.error());
        return ending::failure;
    }
    return ending::converted;
}

// The one place a run ends. A failure has been reported already; it leaves
// the -o file empty, unless that file is one of the inputs. A file that
// can't be emptied then has no better place to be reported.
int finish(run_state &state, ending end)
{
    switch (end) {
    case ending::converted:
        return 0;
    case ending::help:
        if (const auto shown = print_help(sink{STDOUT_FILENO, "stdout"});
            !shown) {
            report_io_error(shown.error());
            return 1;
        }
        return 0;
    case ending::failure:
        break;
    }
    const sink out = state.output.get();
    if (state.output.named() && !state.output.same_as_input() &&
        is_regular(out.fd))
        std::ignore = empty_file(out);
    return 1;
}

} // namespace

int run(int argc, const char *const *argv)
{
    using step = step_result (*)(run_state &);
    static constexpr step steps_before_writing[] = {
        scan_command_line, open_main_input,  refuse_to_write_an_input,
        take_intro,        check_main_input,
    };
    run_state state{argc, argv};
    for (const step next : steps_before_writing) {
        if (const auto end = next(state))
            return finish(state, *end);
    }
    return finish(state, write_output(state));
}
