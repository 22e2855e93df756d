#include "cli/run.hpp"

#include <unistd.h>

#include "cli/command_line.hpp"
#include "cli/inputs.hpp"
#include "cli/outputs.hpp"
#include "cli/texts.hpp"
#include "io/report.hpp"
#include "track/spool.hpp"
#include "track/track_writer.hpp"
#include "wav/wav_header.hpp"

namespace {

// How a run ends.
struct ending {
    enum kind_type { converted, help, failure };
    kind_type kind;
    complaint why{};
};

ending fail(const complaint &why)
{
    return ending{ending::failure, why};
}

ending fail(const io_error &error)
{
    return fail(complaint{.kind = complaint::io, .io_failure = error});
}

// Messages are written to standard error, which is a file that the run
// reads only when the caller made it so by mistake: then they are kept
// back, and the status alone tells how the run went.
void keep_messages_out_of_inputs(const input_set &inputs)
{
    const auto err = examine(STDERR_FILENO);
    if (err &&
        (err.value().kind == file_kind::regular ||
         err.value().kind == file_kind::block_device) &&
        inputs.named_one_that_is(err.value().id))
        messages_off();
}

// Empties every -o file that is no input when the run ends, whichever way
// it ends, unless the run converted into them: no way out of a run leaves
// a file half written, or an old track that looks new. Files not yet
// judged against the inputs are judged first.
class emptied_at_end {
  public:
    emptied_at_end(output_set &outputs, input_set &inputs)
        : outputs_(outputs), inputs_(inputs)
    {
    }
    emptied_at_end(const emptied_at_end &) = delete;
    emptied_at_end &operator=(const emptied_at_end &) = delete;
    // A file that can't be emptied then has no better place to be
    // reported than the run's own message.
    ~emptied_at_end()
    {
        if (kept_)
            return;
        outputs_.mark_inputs(inputs_.every_one());
        std::ignore = outputs_.empty_all_but_inputs();
    }
    void keep() { kept_ = true; }

  private:
    output_set &outputs_;
    input_set &inputs_;
    bool kept_ = false;
};

// Opens the file of an -o. Its path is judged first where the file itself
// can't be: a named pipe would wait in its open for a reader that may be
// this run, and a file that can't be opened for writing may still be an
// input, which is often read-only.
result<void, complaint> open_output(output_set &outputs,
                                    const input_set &inputs, const char *path)
{
    const auto before = look_up(path);
    const auto input = [&] {
        return before ? inputs.named_one_that_is(before->id) : nullptr;
    };
    const char *named = nullptr;
    if (before && before->kind == file_kind::pipe && (named = input()))
        return complaint{.kind = complaint::input_is_output, .name = named};
    if (auto opened = outputs.open(path); !opened) {
        if ((named = input()))
            return complaint{.kind = complaint::input_is_output, .name = named};
        return opened;
    }
    return {};
}

// Acts on the options in their order: each -o file is opened, each -i file
// too, and -l sets the loop point, which counts from the main input's first
// frame. Returns the loop point, or the first failure.
result<std::int32_t, complaint> open_named_files(const command_line &line,
                                                 output_set &outputs,
                                                 input_set &inputs)
{
    std::int32_t loop_point = 0;
    for (const scanned_option &option : line.options) {
        result<void, complaint> opened;
        switch (option.letter) {
        case 'o':
            opened = open_output(outputs, inputs, option.argument);
            break;
        case 'i':
            opened = inputs.open_next_intro();
            break;
        case 'l':
            loop_point = parse_loop_point(option.argument);
            break;
        }
        if (!opened)
            return opened.error();
    }
    return loop_point;
}

// How the command line itself ends the run, once its files are open, if it
// does: with the help text, or with what is wrong with it.
std::optional<ending> ending_of(const command_line &line)
{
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

// The help text, too, must not be written over an input.
ending safe_help(input_set &inputs)
{
    const auto out = inputs.on_standard_output();
    if (!out)
        return fail(out.error());
    if (out.value().input)
        return fail(complaint{.kind = complaint::input_is_output,
                              .name = out.value().input});
    return ending{ending::help};
}

// Where the track goes: the last -o file, or else standard output. A track
// written over one of its inputs would destroy it as it is read, and so
// would one written over an input through another -o, which the run
// empties. Every input is open now, so each file is judged by what was
// opened, and no rename since can lead the run into one.
result<sink, complaint> judge_outputs(output_set &outputs, input_set &inputs)
{
    if (const char *input = outputs.mark_inputs(inputs.every_one()))
        return complaint{.kind = complaint::input_is_output, .name = input};
    if (outputs.hold_track())
        return outputs.track();
    const auto out = inputs.on_standard_output();
    if (!out)
        return complaint{.kind = complaint::io, .io_failure = out.error()};
    if (out.value().input)
        return complaint{.kind = complaint::input_is_output,
                         .name = out.value().input};
    return sink{STDOUT_FILENO, standard_output_name, out.value().facts.kind};
}

// One run at a time writes a file, through standard output as through -o,
// whose files were locked when they were opened.
outcome lock_standard_output(const sink &out)
{
    if (out.fd != STDOUT_FILENO || out.kind != file_kind::regular)
        return {};
    return lock_for_writing(out);
}

// Where the track is written from in its file, a regular one: the -o file
// was emptied, and standard output stands where the caller left it.
result<std::optional<write_start>, complaint>
where_writing_starts(const output_set &outputs, const sink &out)
{
    if (outputs.hold_track())
        return outputs.track_start();
    if (out.kind != file_kind::regular)
        return std::optional<write_start>{};
    const auto started = start_of_writing(out);
    if (!started)
        return complaint{.kind = complaint::io, .io_failure = started.error()};
    return std::optional{started.value()};
}

// Checks the header of `in` and plans its samples; a header that is not
// taken is reported as `not_taken`.
result<track_part, complaint>
check_header_and_plan(const source &in, complaint::kind_type not_taken)
{
    const auto size = check_wav_header(in);
    if (!size)
        return complaint{.kind = not_taken, .header_failure = size.error()};
    const auto planned = plan_samples(in, size.value());
    if (!planned)
        return complaint{.kind = complaint::io, .io_failure = planned.error()};
    return track_part{in, planned.value()};
}

// An intro whose length is known where it is (a regular file) is read in
// place; a stream is copied to a temporary file first, where it is.
struct measured_intro {
    unique_fd spool;
    track_part part;
};
result<measured_intro, complaint> measure_intro(const track_part &intro)
{
    if (intro.plan.length)
        return measured_intro{unique_fd{}, intro};
    auto spooled = spool_to_file(intro.in, intro.plan, temporary_folder());
    if (!spooled)
        return complaint{.kind = complaint::io, .io_failure = spooled.error()};
    spooled_input &copy = spooled.value();
    return measured_intro{std::move(copy.fd), track_part{copy.in, copy.plan}};
}

// Opens every file, judges the outputs, checks the headers and writes the
// track, in that order; every -o file that is no input is emptied before
// anything is read, and again unless the run converted into it.
ending convert(const command_line &line)
{
    input_set inputs(line);
    output_set outputs(line.options.size());
    keep_messages_out_of_inputs(inputs);
    emptied_at_end emptied(outputs, inputs);
    if (line.ending == command_line::no_room || !inputs.has_room() ||
        !outputs.has_room())
        return fail(complaint{.kind = complaint::no_memory});

    const auto loop_point = open_named_files(line, outputs, inputs);
    if (!loop_point)
        return fail(loop_point.error());
    if (const auto end = ending_of(line))
        return end->kind == ending::help ? safe_help(inputs) : *end;
    if (const auto opened = inputs.open_main_input(); !opened)
        return fail(opened.error());

    const auto out = judge_outputs(outputs, inputs);
    if (!out)
        return fail(out.error());
    if (const auto locked = lock_standard_output(out.value()); !locked)
        return fail(locked.error());
    if (const auto clean = outputs.empty_all_but_inputs(); !clean)
        return fail(clean.error());
    if (outputs.hold_track())
        outputs.guard_track();
    if (const auto ready = inputs.ready_for_reading(); !ready)
        return fail(ready.error());

    std::optional<measured_intro> intro;
    if (const source *in = inputs.intro()) {
        const auto checked =
            check_header_and_plan(*in, complaint::intro_not_taken);
        if (!checked)
            return fail(checked.error());
        auto measured = measure_intro(checked.value());
        if (!measured)
            return fail(measured.error());
        intro = std::move(measured.value());
    }
    const auto main_input =
        check_header_and_plan(inputs.main_input(), complaint::input_not_taken);
    if (!main_input)
        return fail(main_input.error());

    const auto start = where_writing_starts(outputs, out.value());
    if (!start)
        return fail(start.error());
    if (!outputs.hold_track())
        set_binary_mode(STDOUT_FILENO);
    const track_part *intro_part = intro ? &intro->part : nullptr;
    auto written = write_track(
        out.value(), start.value(),
        loop_point_of_track(loop_point.value(),
                            intro_part ? &intro_part->plan : nullptr),
        intro_part, main_input.value());
    if (written && outputs.hold_track())
        written = outputs.close_track();
    if (!written)
        return fail(written.error());
    emptied.keep();
    return ending{ending::converted};
}

} // namespace

// Every -o file that is no input is settled before anything is said, so
// that a message that can't be written loses nothing.
int run(int argc, const char *const *argv)
{
    const command_line line = parse_command_line(argc, argv);
    const ending end = convert(line);
    switch (end.kind) {
    case ending::converted:
        return 0;
    case ending::failure:
        say(end.why);
        return 1;
    case ending::help:
        break;
    }
    if (const auto shown =
            print_help(sink{STDOUT_FILENO, standard_output_name});
        !shown) {
        print_io_error(shown.error());
        return 1;
    }
    return 0;
}
