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

// What a failed run says, once the -o file is taken care of.
struct complaint {
    enum kind_type {
        usage,           // `format` with `letter`, then the usage line
        too_many_inputs, // the notice, then the usage line
        cannot_open,     // `name`
        input_is_output, // `name`, the input
        io,              // `io_failure`
        header,          // `header_failure`, then the line `format`
    };
    kind_type kind;
    const char *format = nullptr;
    char letter = 0;
    const char *name = nullptr;
    io_error io_failure{};
    header_error header_failure{};
};

// How a run ends. A step that returns no ending lets the run go on.
struct ending {
    enum kind_type { converted, help, failure };
    kind_type kind;
    complaint why{};
};
using step_result = std::optional<ending>;

step_result fail(const complaint &why)
{
    return ending{ending::failure, why};
}

step_result fail(const io_error &error)
{
    return fail(complaint{.kind = complaint::io, .io_failure = error});
}

void say(const complaint &why)
{
    switch (why.kind) {
    case complaint::usage: {
        // A letter is shown as a name is, for it may be any byte.
        const char letter[] = {why.letter, '\0'};
        report(why.format, shown_name(letter).get());
        print_notice(notice::usage);
        return;
    }
    case complaint::too_many_inputs:
        print_notice(notice::too_many_input_files);
        print_notice(notice::usage);
        return;
    case complaint::cannot_open:
        report(message::cannot_open, shown_name(why.name).get());
        return;
    case complaint::input_is_output:
        report(message::input_is_output, shown_name(why.name).get());
        return;
    case complaint::io:
        print_io_error(why.io_failure);
        return;
    case complaint::header:
        print_header_error(why.header_failure);
        report("%s", why.format);
        return;
    }
}

// What the input at `fd`, named `name`, is, taken from the descriptor
// once for the whole run; facts that can't be taken are a failure.
result<file_facts> know(int fd, const char *name)
{
    const auto facts = examine(fd);
    if (!facts)
        return io_error{io_error::reading, name, facts.error()};
    return facts.value();
}

// Whether `output` is the file `input` is.
bool same_file(const known_file &output, const std::optional<file_id> &input)
{
    return output.id && input && *output.id == *input;
}

// The input that `output` is, if it is one, judged from the descriptors of
// the inputs the run has opened, and by path from the words of the command
// line that it has not opened (yet or ever): the argument of an -i, a word
// after the options, or standard input for such a word that begins with
// "-". The command line is scanned anew, for a run that ended part way
// through it still must not empty a file that it names as an input.
const char *input_that_is(const run_state &state, const known_file &output)
{
    option_scanner scanner(state.argc, state.argv);
    std::size_t intro = 0;
    while (const auto option = scanner.next()) {
        if (option->kind != scanned_option::option || option->letter != 'i')
            continue;
        const auto id = intro < state.intros.size()
                            ? state.intros[intro].id
                            : identify(option->argument);
        ++intro;
        if (same_file(output, id))
            return option->argument;
    }
    if (state.main_input) {
        return same_file(output, state.main_file.id) ? state.main_file.name
                                                     : nullptr;
    }
    for (int i = scanner.first_operand(); i < state.argc; ++i) {
        const char *word = state.argv[i];
        if (word[0] == '-') {
            const auto in = examine(STDIN_FILENO);
            if (in && same_file(output, in.value().id))
                return "stdin";
        } else if (same_file(output, identify(word))) {
            return word;
        }
    }
    return nullptr;
}

// The one place that decides whether the run would write into one of its
// inputs: it marks each -o file that is an input, and the run's answer is
// the first of them, or else standard output when it carries the track and
// is a file or a disk that an input is.
step_result find_input_as_output(run_state &state)
{
    if (state.judged)
        return std::nullopt;
    state.judged = true;
    for (output_file &out : state.outputs) {
        out.input = input_that_is(state, out.file);
        if (out.input && !state.input_as_output)
            state.input_as_output = out.input;
    }
    if (state.output.named())
        return std::nullopt;
    const auto out = examine(STDOUT_FILENO);
    if (!out)
        return fail(io_error{io_error::writing, "stdout", out.error()});
    const file_kind kind = out.value().kind;
    state.output.set_standard_output(kind);
    if (kind == file_kind::regular || kind == file_kind::block_device)
        state.input_as_output =
            input_that_is(state, known_file{"stdout", out.value().id});
    return std::nullopt;
}

// Empties every -o file that find_input_as_output() found to be none of the
// inputs.
step_result empty_outputs(run_state &state)
{
    for (output_file &out : state.outputs) {
        if (out.input || out.kind != file_kind::regular)
            continue;
        if (const auto emptied = empty_file(sink{out.fd.get(), out.file.name});
            !emptied)
            return fail(emptied.error());
    }
    return std::nullopt;
}

// Opens the file of an -o, creating it if need be, but leaving what it
// holds until the run knows that it is none of the inputs.
step_result open_output(run_state &state, const char *path)
{
    auto opened = open_for_writing(path);
    if (!opened)
        return fail(complaint{.kind = complaint::cannot_open, .name = path});
    const auto facts = examine(opened.value().get());
    if (!facts)
        return fail(io_error{io_error::writing, path, facts.error()});
    output_file out{std::move(opened.value()),
                    known_file{path, facts.value().id}, facts.value().kind};
    if (!state.outputs.push_back(std::move(out)))
        return fail(io_error{io_error::writing, path, EMFILE});
    state.output.set(&state.outputs[state.outputs.size() - 1]);
    return std::nullopt;
}

step_result open_input(input_file &in, known_file &known, const char *path)
{
    auto opened = open_for_reading(path);
    if (!opened)
        return fail(complaint{.kind = complaint::cannot_open, .name = path});
    const auto facts = know(opened.value().get(), path);
    if (!facts)
        return fail(facts.error());
    known = known_file{path, facts.value().id};
    in = input_file(std::move(opened.value()), path, facts.value());
    return std::nullopt;
}

step_result open_intro(run_state &state, const char *path)
{
    known_file known;
    if (const auto end = open_input(state.intro, known, path))
        return end;
    if (!state.intros.push_back(known))
        return fail(io_error{io_error::reading, path, EMFILE});
    return std::nullopt;
}

// Scans the options and opens the files they name as it goes.
step_result scan_and_open(run_state &state)
{
    option_scanner scanner(state.argc, state.argv);
    while (const auto option = scanner.next()) {
        if (option->kind == scanned_option::unknown)
            return fail(complaint{.kind = complaint::usage,
                                  .format = message::unknown_option,
                                  .letter = option->letter});
        if (option->kind == scanned_option::missing_argument)
            return fail(complaint{.kind = complaint::usage,
                                  .format = message::missing_argument,
                                  .letter = option->letter});
        step_result end;
        switch (option->letter) {
        case 'h':
            return ending{ending::help};
        case 'o':
            end = open_output(state, option->argument);
            break;
        case 'l':
            state.loop_point = parse_loop_point(option->argument);
            break;
        case 'i':
            end = open_intro(state, option->argument);
            break;
        }
        if (end)
            return end;
    }
    state.operand = scanner.first_operand();
    const int operands = state.argc - state.operand;
    if (operands == 0)
        return ending{ending::help};
    if (operands > 1)
        return fail(complaint{.kind = complaint::too_many_inputs});
    return std::nullopt;
}

step_result open_main_input(run_state &state)
{
    const char *name = state.argv[state.operand];
    if (name[0] != '-')
        return open_input(state.main_input, state.main_file, name);
    print_notice(notice::reading_from_stdin);
    set_binary_mode(STDIN_FILENO);
    const auto facts = know(STDIN_FILENO, "stdin");
    if (!facts)
        return fail(facts.error());
    state.main_file = known_file{"stdin", facts.value().id};
    state.main_input = input_file::standard_input(facts.value());
    return std::nullopt;
}

// A track written over one of its inputs would destroy it as it is read.
// Every input is open now, so each file is judged by what was opened, and
// no rename since can lead the run into one. The files that are no input
// are emptied, and the output is guarded from here on.
step_result refuse_to_write_an_input(run_state &state)
{
    if (const auto end = find_input_as_output(state))
        return end;
    if (state.input_as_output)
        return fail(complaint{.kind = complaint::input_is_output,
                              .name = state.input_as_output});
    if (const auto end = empty_outputs(state))
        return end;
    state.output.guard();
    return std::nullopt;
}

// Checks the header of `in` and plans its samples into `samples`; a header
// that is not taken is reported, then `not_taken`.
step_result check_input(const input_file &in, sample_plan &samples,
                        const char *not_taken)
{
    const auto size = check_wav_header(in.get());
    if (!size)
        return fail(complaint{.kind = complaint::header,
                              .format = not_taken,
                              .header_failure = size.error()});
    const auto planned = plan_samples(in.get(), size.value());
    if (!planned)
        return fail(planned.error());
    samples = planned.value();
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
    const sample_plan &plan = state.intro_samples;
    const auto copied =
        copy_stream(state.intro.get(), sink{fd, folder, file_kind::regular});
    if (!copied)
        return fail(copied.error());
    if (const auto rewound = seek(source{fd, folder, source::named}, 0);
        !rewound)
        return fail(rewound.error());
    // The copy holds the samples and what follows them, and nothing else.
    const file_facts facts{file_kind::regular, copied.value(), std::nullopt};
    state.intro = input_file(std::move(copy.value()), folder, facts);
    const auto planned = plan_samples(state.intro.get(), plan.declared_size);
    if (!planned)
        return fail(planned.error());
    state.intro_samples = planned.value();
    return std::nullopt;
}

step_result take_intro(run_state &state)
{
    if (!state.intro)
        return std::nullopt;
    if (const auto end = check_input(state.intro, state.intro_samples,
                                     message::intro_not_taken))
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
                       message::input_not_taken);
}

ending write_output(run_state &state)
{
    if (!state.output.named())
        set_binary_mode(STDOUT_FILENO);
    const track_part intro{state.intro.get(), state.intro_samples};
    const track_part main_input{state.main_input.get(), state.main_samples};
    auto written = write_track(state.output.get(), state.loop_point,
                               state.intro ? &intro : nullptr, main_input);
    if (written && state.output.named())
        written = state.output.close();
    if (!written)
        return *fail(written.error());
    return ending{ending::converted};
}

// The one place a run ends. Every -o file is left empty unless the run
// converted into it, or it is one of the inputs; that is settled before
// anything is said, so that a message that can't be written loses nothing.
// A file that can't be emptied then has no better place to be reported.
int finish(run_state &state, const ending &end)
{
    if (end.kind == ending::converted)
        return 0;
    // A run may end before it judged its files.
    std::ignore = find_input_as_output(state);
    std::ignore = empty_outputs(state);
    if (end.kind == ending::failure) {
        say(end.why);
        return 1;
    }
    if (const auto shown = print_help(sink{STDOUT_FILENO, "stdout"}); !shown) {
        print_io_error(shown.error());
        return 1;
    }
    return 0;
}

} // namespace

outcome track_output::close()
{
    if (!file_)
        return {};
    const signal_guard guarded =
        guarded_ ? signal_guard::until_closed : signal_guard::none;
    guarded_ = false;
    return close_output(std::move(file_->fd), file_->file.name, file_->kind,
                        guarded);
}

int run(int argc, const char *const *argv)
{
    using step = step_result (*)(run_state &);
    static constexpr step steps_before_writing[] = {
        scan_and_open, open_main_input,  refuse_to_write_an_input,
        take_intro,    check_main_input,
    };
    run_state state{argc, argv};
    for (const step next : steps_before_writing) {
        if (const auto end = next(state))
            return finish(state, *end);
    }
    return finish(state, write_output(state));
}
