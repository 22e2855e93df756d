// What the command line settles for one run.
#pragma once

#include <cstdint>
#include <optional>
#include <unistd.h>
#include <vector>

#include "io/file.hpp"

struct run_state {
    // Where the track goes: standard output, or the file of the last -o.
    sink output{STDOUT_FILENO, "stdout"};
    // Every file that -o named, in order, opened but not yet emptied: a
    // file is emptied only once it is known not to be one of the inputs.
    struct named_file {
        unique_fd fd;
        const char *name;
    };
    std::vector<named_file> output_files;
    // The file of the last -i, whose samples go before the main input's.
    std::optional<source> intro;
    unique_fd intro_file;
    // Counts sample frames from the first frame of the main input until the
    // intro's length is added, then from the first frame of the track.
    std::int32_t loop_point = 0;
    // Chosen once the options are scanned: standard input or a file.
    std::optional<source> main_input;
    unique_fd main_file;
};
