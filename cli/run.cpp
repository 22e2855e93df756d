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

// How a run ends. Each step returns nothing to let the run go on.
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
        if (word[0] == '-' ? identify(STDIN_FILENO) == id
                           : identify(word) == id)
            return word[0] == '-' ? "stdin" : word;
    }
    return nullptr;
}

step_result fail_with_usage(const char *format, char letter)
{
    report(format, letter);
    print_usage();
    return ending::failure;
}

// Opens the file of an -o. It is emptied at once, unless it is one of the
// inputs: then it is left as it is, and the run refuses to go on later.
step_result open_output(run_state &state, const char *path)
{
    unique_fd file = open_for_writing(path);
    if (!file) {
        report("can't open %s", path);
        return ending::failure;
    }
    const auto id = identify(file.get());
    const char *input = id ? input_that_is(state, *id) : nullptr;
    if (input && !state.input_as_output)
        state.input_as_output = input;
    if (!input && is_regular(file.get())) {
        if (const auto error = empty_file(file.get())) {
            report_io_error(io_error{true, path, *error});
            return ending::failure;
        }
    }
    state.output = output_file(std::move(file), path, input);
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
        switch (option->letter) {
        case 'h':
            return ending::help;
        case 'o':
            if (const auto end = open_output(state, option->argument))
                return end;
            break;
        case 'l':
            state.loop_point = parse_loop_point(option->argument);
            break;
        case 'i':
            state.intro = input_file(open_for_reading(option->argument),
                                     option->argument);
            if (!state.intro) {
                report("can't open %s", option->argument);
                return ending::failure;
            }
            break;
        }
    }
    state.operand = scanner.first_operand();
    const int operands = state.argc - state.operand;
    if (operands == 0)
        return ending::help;
    if (operands > 1) {
        note("Too many input files.");
        print_usage();
        return ending::failure;
    }
    return std::nullopt;
}

step_result open_main_input(run_state &state)
{
    const char *name = state.argv[state.operand];
    if (name[0] == '-') {
        note("Reading from stdin.");
        set_binary_mode(STDIN_FILENO);
        state.main_input = input_file::standard_input();
        return std::nullopt;
    }
    state.main_input = input_file(open_for_reading(name), name);
    if (!state.main_input) {
        report("can't open %s", name);
        return ending::failure;
    }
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

// Measures the samples of a checked input; `measured` receives the result.
step_result measure(const input_file &in, sample_extent &measured,
                    std::uint32_t declared_size)
{
    const extent_result got = measure_samples(in.get(), declared_size);
    if (got.error) {
        report_io_error(*got.error);
        return ending::failure;
    }
    measured = got.extent;
    return std::nullopt;
}

// The loop point goes before the samples, so the intro's length must be
// known first: an intro that can't be measured where it is (not a regular
// file) is copied into an unnamed temporary file, and measured there.
step_result copy_intro_to_a_file(run_state &state)
{
    const char *folder = temporary_folder();
    unique_fd copy = open_temporary(folder);
    if (!copy) {
        report_io_error(io_error{true, folder, errno});
        return ending::failure;
    }
    std::optional<io_error> error =
        copy_stream(state.intro.get(), sink{copy.get(), folder});
    if (!error && !seek(copy.get(), 0))
        error = io_error{false, folder, errno};
    if (error) {
        report_io_error(*error);
        return ending::failure;
    }
    state.intro = input_file(std::move(copy), folder);
    return std::nullopt;
}

step_result take_intro(run_state &state)
{
    if (!state.intro)
        return std::nullopt;
    const auto size = check_wav_header(state.intro.get());
    if (!size) {
        report("Intro file did not validate.");
        return ending::failure;
    }
    if (const auto end = measure(state.intro, state.intro_samples, *size))
        return end;
    if (!state.intro_samples.length) {
        if (const auto end = copy_intro_to_a_file(state))
            return end;
        if (const auto end = measure(state.intro, state.intro_samples, *size))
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
    const auto size = check_wav_header(state.main_input.get());
    if (!size) {
        report("Input WAV data did not validate.");
        return ending::failure;
    }
    return measure(state.main_input, state.main_samples, *size);
}

// Closes the output, where a file system may report a write that failed
// late; a file left incomplete that way is emptied by its name.
std::optional<io_error> close_output(output_file &output)
{
    const sink out = output.get();
    const int fd = output.named() ? output.release() : out.fd;
    // Linux releases the descriptor even when a signal interrupts close.
    if (::close(fd) == 0 || errno == EINTR)
        return std::nullopt;
    const io_error error{true, out.name, errno};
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
    auto error = write_track(state.output.get(), state.loop_point,
                             state.intro ? &intro : nullptr, main_input);
    if (!error)
        error = close_output(state.output);
    if (error) {
        report_io_error(*error);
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
        if (const auto error = print_help(sink{STDOUT_FILENO, "stdout"})) {
            report_io_error(*error);
            return 1;
        }
        return 0;
    case ending::failure:
        break;
    }
    const sink out = state.output.get();
    if (state.output.named() && !state.output.same_as_input() &&
        is_regular(out.fd))
        empty_file(out.fd);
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
