#include "cli/run.hpp"

#include <cerrno>
#include <tuple>
#include <unistd.h>

#include "cli/run_state.hpp"
#include "cli/texts.hpp"
#include "io/report.hpp"
#include "track/spool.hpp"
#include "track/track_writer.hpp"
#include "wav/wav_header.hpp"

namespace {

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

// Opens the input at `path` into `file` and takes its facts, once for the
// whole run; the run's inputs learn its identity. A folder, which has no
// header to read, is reported as `not_taken`, as its failed reads are
// where it can be opened.
step_result open_input(run_state &state, input_file &file, const char *path,
                       complaint::kind_type not_taken)
{
    auto opened = open_for_reading(path);
    if (!opened && opened.error().errno_value == EISDIR)
        return fail(complaint{
            .kind = not_taken,
            .header_failure = header_error{.reason = header_error::unreadable,
                                           .read_error = opened.error()}});
    if (!opened)
        return fail(complaint{.kind = complaint::cannot_open, .name = path});
    const auto facts = examine(opened.value().get());
    if (!facts)
        return fail(io_error{io_error::reading, path, facts.error()});
    file.owned = std::move(opened.value());
    file.in = source{file.owned.get(), path, source::named, facts.value()};
    state.inputs.push_back(
        input_identity{path, facts.value().id, false, file.owned.get()});
    return std::nullopt;
}

// The input that the command line names which the file with identity `id`
// is, judged by names alone, and standard input by what it is; null if
// none is.
const char *named_input_that_is(const command_line &line,
                                const std::optional<file_id> &id)
{
    if (!id)
        return nullptr;
    const auto is = [&](const char *name, std::optional<file_id> input) {
        const input_identity one{name, input};
        return input_that_is(id, std::span(&one, 1)) != nullptr;
    };
    for (const scanned_option &option : line.options) {
        if (option.letter == 'i' &&
            is(option.argument, identify(option.argument)))
            return option.argument;
    }
    for (const char *word : line.operands) {
        if (word[0] != '-' && is(word, identify(word)))
            return word;
        if (word[0] == '-') {
            const auto in = examine(STDIN_FILENO);
            if (in && is(standard_input_name, in.value().id))
                return standard_input_name;
        }
    }
    return nullptr;
}

// Messages are written to standard error, which is a file that the run
// reads only when the caller made it so by mistake: then they are kept
// back, and the status alone tells how the run went.
step_result keep_messages_out_of_inputs(run_state &state)
{
    const auto err = examine(STDERR_FILENO);
    if (err &&
        (err.value().kind == file_kind::regular ||
         err.value().kind == file_kind::block_device) &&
        named_input_that_is(state.line, err.value().id))
        messages_off();
    return std::nullopt;
}

// Opens the file of an -o. Its path is judged first where the file itself
// can't be: a named pipe would wait in its open for a reader that may be
// this run, and a file that can't be opened for writing may still be an
// input, which is often read-only.
step_result open_output(run_state &state, const char *path)
{
    const auto before = look_up(path);
    const auto input = [&] {
        return before ? named_input_that_is(state.line, before->id) : nullptr;
    };
    const char *named = nullptr;
    if (before && before->kind == file_kind::pipe && (named = input()))
        return fail(
            complaint{.kind = complaint::input_is_output, .name = named});
    if (const auto opened = state.outputs.open(path); !opened) {
        if ((named = input()))
            return fail(
                complaint{.kind = complaint::input_is_output, .name = named});
        return fail(opened.error());
    }
    return std::nullopt;
}

// Acts on the options in their order: each -o file is opened, each -i file
// too, and -l sets the loop point. Then the command line's own ending, if
// it has one.
step_result open_named_files(run_state &state)
{
    const command_line &line = state.line;
    if (line.ending == command_line::no_room || !state.outputs.has_room() ||
        !state.inputs.has_room())
        return fail(complaint{.kind = complaint::no_memory});
    for (const scanned_option &option : line.options) {
        step_result end;
        switch (option.letter) {
        case 'o':
            end = open_output(state, option.argument);
            break;
        case 'i':
            end = open_input(state, state.intro, option.argument,
                             complaint::intro_not_taken);
            break;
        case 'l':
            state.loop_point = parse_loop_point(option.argument);
            break;
        }
        if (end)
            return end;
        ++state.acted;
    }
    switch (line.ending) {
    case command_line::convert:
        return std::nullopt;
    case command_line::help:
        return ending{ending::help};
    case command_line::unknown_option:
        return fail(complaint{.kind = complaint::unknown_option,
                              .letter = line.letter});
    case command_line::missing_argument:
        return fail(complaint{.kind = complaint::missing_argument,
                              .letter = line.letter});
    case command_line::too_many_inputs:
        return fail(complaint{.kind = complaint::too_many_inputs});
    case command_line::no_room:
        break;
    }
    return fail(complaint{.kind = complaint::no_memory});
}

step_result open_main_input(run_state &state)
{
    const char *name = state.line.operands[0];
    if (name[0] != '-')
        return open_input(state, state.main_input, name,
                          complaint::input_not_taken);
    print_notice(notice::reading_from_stdin);
    set_binary_mode(STDIN_FILENO);
    const auto facts = examine(STDIN_FILENO);
    if (!facts)
        return fail(
            io_error{io_error::reading, standard_input_name, facts.error()});
    state.main_input.in = source{STDIN_FILENO, standard_input_name,
                                 source::standard_input, facts.value()};
    state.inputs.push_back(input_identity{standard_input_name, facts.value().id,
                                          false, STDIN_FILENO});
    return std::nullopt;
}

// Adds to the run's inputs those that the command line names but the run
// has not opened (yet or ever), by path: the argument of each -i not acted
// on, and the words after the options, standard input for one that begins
// with "-". A run that ended part way through the command line still must
// not empty a file that it names as an input.
void add_unopened_inputs(run_state &state)
{
    const auto &options = state.line.options;
    for (std::size_t i = state.acted; i < options.size(); ++i) {
        if (options[i].letter == 'i')
            state.inputs.push_back(input_identity{
                options[i].argument, identify(options[i].argument)});
    }
    if (state.main_input)
        return;
    for (const char *word : state.line.operands) {
        if (word[0] != '-') {
            state.inputs.push_back(input_identity{word, identify(word)});
            continue;
        }
        // Standard input whose identity can't be taken may be any file.
        const auto in = examine(STDIN_FILENO);
        state.inputs.push_back(
            in ? input_identity{standard_input_name, in.value().id, false,
                                STDIN_FILENO}
               : input_identity{.name = standard_input_name, .unknown = true});
    }
}

// The input that standard output is, if it is a file or a disk that one
// of the run's inputs is; examined once.
result<const char *> input_on_standard_output(run_state &state)
{
    if (!state.standard_output) {
        const auto out = examine(STDOUT_FILENO);
        if (!out)
            return io_error{io_error::writing, standard_output_name,
                            out.error()};
        state.standard_output = out.value();
    }
    const file_facts &out = *state.standard_output;
    if (out.kind != file_kind::regular && out.kind != file_kind::block_device)
        return nullptr;
    return input_that_is(out.id, state.inputs,
                         [](const input_identity &in, std::uint64_t size) {
                             return holds_the_same(STDOUT_FILENO, in, size);
                         });
}

// The one place that decides whether the run would write into one of its
// inputs, once, from the descriptors it opened and the names of the rest:
// it marks each -o file that is an input, and the run's answer is the
// first of them, or else standard output when it carries the track and is
// one of them.
step_result judge_outputs(run_state &state)
{
    if (state.outputs.judged())
        return std::nullopt;
    add_unopened_inputs(state);
    // With no room to list the inputs, any output may be one of them.
    const input_identity any_file{.name = standard_input_name, .unknown = true};
    state.input_as_output =
        state.inputs.has_room()
            ? state.outputs.mark_inputs(state.inputs)
            : state.outputs.mark_inputs(std::span(&any_file, 1));
    if (state.outputs.hold_track())
        return std::nullopt;
    const auto on_stdout = input_on_standard_output(state);
    if (!on_stdout)
        return fail(on_stdout.error());
    state.input_as_output = on_stdout.value();
    return std::nullopt;
}

// A track written over one of its inputs would destroy it as it is read.
// Every input is open now, so each file is judged by what was opened, and
// no rename since can lead the run into one.
step_result refuse_to_write_an_input(run_state &state)
{
    if (const auto end = judge_outputs(state))
        return end;
    if (state.input_as_output)
        return fail(complaint{.kind = complaint::input_is_output,
                              .name = state.input_as_output});
    return std::nullopt;
}

// One run at a time writes a file, through standard output as through -o.
step_result lock_standard_output(run_state &state)
{
    if (state.outputs.hold_track() ||
        state.standard_output->kind != file_kind::regular)
        return std::nullopt;
    if (const auto locked =
            lock_for_writing(sink{STDOUT_FILENO, standard_output_name});
        !locked)
        return fail(locked.error());
    return std::nullopt;
}

step_result empty_the_outputs(run_state &state)
{
    if (const auto emptied = state.outputs.empty_all_but_inputs(); !emptied)
        return fail(emptied.error());
    return std::nullopt;
}

step_result guard_the_track(run_state &state)
{
    if (state.outputs.hold_track())
        state.outputs.guard_track();
    return std::nullopt;
}

// Every input is ready to be read once the outputs are safe: a named pipe
// may wait long for its writer, and a signal meanwhile must find every -o
// file that is no input empty.
step_result wait_for_the_inputs(run_state &state)
{
    for (const input_file *file : {&state.intro, &state.main_input}) {
        if (!*file)
            continue;
        if (const auto ready = ready_for_reading(file->in); !ready)
            return fail(ready.error());
    }
    return std::nullopt;
}

// Checks the header of `file` and plans its samples; a header that is not
// taken is reported as `not_taken`.
step_result check_header_and_plan(input_file &file,
                                  complaint::kind_type not_taken)
{
    const auto size = check_wav_header(file.in);
    if (!size)
        return fail(
            complaint{.kind = not_taken, .header_failure = size.error()});
    const auto planned = plan_samples(file.in, size.value());
    if (!planned)
        return fail(planned.error());
    file.plan = planned.value();
    return std::nullopt;
}

step_result check_intro(run_state &state)
{
    if (!state.intro)
        return std::nullopt;
    return check_header_and_plan(state.intro, complaint::intro_not_taken);
}

// An intro of unknown length (a stream) is copied to a temporary file,
// where it has one.
step_result measure_intro(run_state &state)
{
    if (!state.intro || state.intro.plan.length)
        return std::nullopt;
    auto spooled =
        spool_to_file(state.intro.in, state.intro.plan, temporary_folder());
    if (!spooled)
        return fail(spooled.error());
    spooled_input &copy = spooled.value();
    state.intro.owned = std::move(copy.fd);
    state.intro.in = copy.in;
    state.intro.plan = copy.plan;
    return std::nullopt;
}

// The loop point counts from the first frame of the main input: the
// intro's frames come before it. The sum wraps, as the track's field does.
step_result count_intro_in_loop_point(run_state &state)
{
    if (!state.intro)
        return std::nullopt;
    const auto frames = static_cast<std::uint32_t>(
        state.intro.plan.length.value_or(0) / frame_size);
    state.loop_point = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(state.loop_point) + frames);
    return std::nullopt;
}

step_result check_main_input(run_state &state)
{
    return check_header_and_plan(state.main_input, complaint::input_not_taken);
}

step_result write_and_close_the_track(run_state &state)
{
    const bool named = state.outputs.hold_track();
    if (!named)
        set_binary_mode(STDOUT_FILENO);
    const sink out = named ? state.outputs.track()
                           : sink{STDOUT_FILENO, standard_output_name,
                                  state.standard_output->kind};
    const track_part intro{state.intro.in, state.intro.plan};
    const track_part main_input{state.main_input.in, state.main_input.plan};
    auto written = write_track(out, state.loop_point,
                               state.intro ? &intro : nullptr, main_input);
    if (written && named)
        written = state.outputs.close_track();
    if (!written)
        return fail(written.error());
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
    std::ignore = judge_outputs(state);
    std::ignore = state.outputs.empty_all_but_inputs();
    if (end.kind == ending::failure) {
        say(end.why);
        return 1;
    }
    // The help text, too, must not be written over an input.
    const auto on_stdout = input_on_standard_output(state);
    if (!on_stdout) {
        print_io_error(on_stdout.error());
        return 1;
    }
    if (on_stdout.value()) {
        say(complaint{.kind = complaint::input_is_output,
                      .name = on_stdout.value()});
        return 1;
    }
    if (const auto shown =
            print_help(sink{STDOUT_FILENO, standard_output_name});
        !shown) {
        print_io_error(shown.error());
        return 1;
    }
    return 0;
}

} // namespace

int run(int argc, const char *const *argv)
{
    using step = step_result (*)(run_state &);
    static constexpr step steps[] = {
        keep_messages_out_of_inputs,
        open_named_files,
        open_main_input,
        refuse_to_write_an_input,
        lock_standard_output,
        empty_the_outputs,
        guard_the_track,
        wait_for_the_inputs,
        check_intro,
        measure_intro,
        count_intro_in_loop_point,
        check_main_input,
        write_and_close_the_track,
    };
    run_state state(parse_command_line(argc, argv));
    for (const step next : steps) {
        if (const auto end = next(state))
            return finish(state, *end);
    }
    return finish(state, ending{ending::converted});
}
