// The help text and the usage line.
#pragma once

#include <optional>

#include "io/file.hpp"

// Writes the usage line and a newline to standard error.
void print_usage();

// Writes the help text to `out`, and returns the error if it could not.
std::optional<io_error> print_help(const sink &out);
