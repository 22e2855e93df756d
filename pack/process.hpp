// The child processes that the pack starts: a program and its arguments as
// a list, never through a shell. process_posix.cpp and process_windows.cpp
// hold each system's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/file.hpp"

// A process id on POSIX systems, a process handle on Windows.
using process_id = std::intptr_t;

struct process_ending {
    // killed: by a signal, on POSIX systems; crashed: with an exception's
    // status (0xC0000005), on Windows.
    enum how_type { exited, killed, crashed };
    how_type how;
    // The exit status, the signal, or the exception's status.
    int code;
};

// Why a process could not be started: an errno value, and where no errno
// value says it (on Windows), the system's own words.
struct start_failure {
    int errno_value;
    std::string system_says{};
};

struct started_process {
    process_id id;
    // The read end of the pipe that the process writes its output into.
    unique_fd output;
};

// Starts `program`, a path, with `arguments` after its own name: standard
// input from the null device, standard output into a new pipe, standard
// error into `error_fd`, and no other descriptor of this process. The
// child is in no console and no process group of this process's, so that
// only this process gets a terminal's Ctrl-C and ends it.
result<started_process, start_failure>
start_process(const std::string &program,
              const std::vector<std::string> &arguments, int error_fd);

// Waits until `id` has ended, leaving it to be collected: until then its
// id stays its own, and ending it again does nothing.
void wait_until_ended(process_id id);

// Collects the ended process `id`, and says how it ended.
process_ending collect(process_id id);

// Ends `id` at once, whatever it is doing. Safe on a process that has
// ended but is not yet collected.
void end_process(process_id id);

// The environment variable `name`, in UTF-8; nothing where it is unset or
// empty.
std::optional<std::string> variable_of(const char *name);

// The program that `name` starts: `name` itself where it holds a folder,
// else the first of that name on the PATH that can be run (on Windows,
// with ".exe" added where it has no extension, first in this program's
// own folder, and with each PATH entry's quotes taken off, as cmd takes
// them). Nothing where there is none.
std::optional<std::string> find_program(std::string_view name);

// What to do where ffmpeg is not found, in this system's words.
extern const char *const ffmpeg_install_hint;
