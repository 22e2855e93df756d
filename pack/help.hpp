// What zavrick-pack says of its command line: the help, the version, and
// what the command line got wrong with the usage lines.
#pragma once

#include "io/file.hpp"
#include "pack/command_line.hpp"

// Writes the help text to `out`.
outcome print_pack_help(const sink &out);
// Writes "zavrick-pack VERSION" to `out`.
outcome print_pack_version(const sink &out);

// What the command line got wrong, then the usage line.
void print_command_line_error(const pack_command_line &line);
