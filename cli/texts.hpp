// The help text and the usage line.
#pragma once

#include "io/file.hpp"

// Writes the usage line and a newline to standard error.
void print_usage();

// Writes the help text to `out`.
done print_help(const sink &out);
