// What one run holds: the command line as read, the files it opened, and
// what it has learnt of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/bounded_list.hpp"
#include "cli/command_line.hpp"
#include "cli/outputs.hpp"
#include "io/file.hpp"
#include "wav/samples.hpp"

// An input the run reads: the descriptor it owns (standard input is only
// lent), the source that the rest of the program reads it through, with
// its facts, taken once when it was opened, and, once its header is
// checked, the plan for its samples.
struct input_file {
    unique_fd owned{};
    source in{-1, nullptr, source::named};
    sample_plan plan{};

    explicit operator bool() const { return in.fd >= 0; }
};

struct run_state {
    explicit run_state(command_line parsed)
        : line(std::move(parsed)), outputs(line.options.size()),
          inputs(line.options.size() + line.operands.size())
    {
    }

    command_line line;
    // How many of the options have been acted on, in their order.
    std::size_t acted = 0;
    // Every -o file; the last gets the track.
    output_set outputs;
    // Every input the run has opened, by the identity of its descriptor,
    // and, once the outputs are judged, those it has not, by their names.
    bounded_list<input_identity> inputs;
    // The file of the last -i, whose samples go before the main input's.
    input_file intro{};
    input_file main_input{};
    // Counts sample frames from the first frame of the main input until the
    // intro's length is added, then from the first frame of the track.
    std::int32_t loop_point = 0;
    // Standard output, once examined.
    std::optional<file_facts> standard_output{};
    // The input that the output is, if it is one: the run then refuses to
    // write. Decided by judge_outputs() alone.
    const char *input_as_output = nullptr;
};
