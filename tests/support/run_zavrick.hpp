// Runs the built zavrick binary, or another program, as a shell would, and
// captures what it did.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/describe.hpp"

struct run_options {
    // The program to run; empty for zavrick itself.
    std::string program{};
    // The program is this machine's own (ffmpeg), started without the
    // emulator that a cross build's programs need.
    bool native = false;
    std::string cwd{};   // the folder to run in; empty for the test's own
    std::string input{}; // fed to standard input through a pipe
    // When non-zero, the input is fed in pieces of this many bytes with a
    // pause after each, as a slow decoder writes.
    std::size_t piece = 0;
    // When set, standard input is this file instead of a pipe.
    std::string stdin_file{};
    // On Windows, the stdin_file is opened as cmd's "<" opens it, letting
    // other handles read the file but not write it.
    bool stdin_bars_writers = false;
    // When set, standard output is this file, opened for appending as the
    // shell's ">>" opens it, instead of a pipe.
    std::string stdout_file{};
    // When set, standard error is this file, created or emptied as the
    // shell's "2>" does, instead of a pipe.
    std::string stderr_file{};
    // The stderr_file is opened for appending, as the shell's "2>>" opens
    // it, instead of being emptied.
    bool stderr_appends = false;
    // The stdout_file is opened for reading and writing, from its start and
    // without emptying it, as the shell's "1<>" opens it.
    bool stdout_read_write = false;
    // Standard output, or standard error, is a pipe whose reader has
    // already gone.
    bool stdout_reader_gone = false;
    bool stderr_reader_gone = false;
    bool ignore_sigpipe = false;
    // The program leads a process group of its own, as a shell's job does,
    // so that a signal can reach it and every process it starts in its group
    // at once, as a terminal's Ctrl-C does.
    bool own_process_group = false;
    // Signals ignored when the program starts, as nohup ignores SIGHUP.
    std::vector<int> ignored_signals{};
    // When not negative, the file size limit in bytes, as after "ulimit -f".
    long file_size_limit = -1;
    // When not negative, the number of descriptors the program may have
    // open, as after "ulimit -n".
    long open_files_limit = -1;
    // When not negative, the soft limit alone on that number, which the
    // program may raise to the hard one.
    long soft_open_files_limit = -1;
    // Standard streams (0, 1 or 2) closed before the program starts.
    std::vector<int> closed{};
    // Variables added to the environment, as "NAME=VALUE".
    std::vector<std::string> env{};
    // Run without the power to read or search what permissions forbid, as
    // root otherwise has (the exit status is 126 if that can't be dropped).
    bool obey_permissions = false;
    // When non-zero, only this many bytes from the start and from the end of
    // standard output are kept, for outputs too large to hold.
    std::size_t out_limit = 0;
    // Called with the process id once the program runs, while its output
    // is read: for tests that act on the run while it goes on.
    std::function<void(int)> meanwhile{};
};

struct run_result {
    int status; // the exit status, or 128 plus the number of the signal
    std::string out{};
    std::string err{};               // with "\n" line ends, as on POSIX systems
    std::string err_as_written{};    // with the line ends the program wrote
    std::string out_tail{};          // with out_limit: the last bytes of stdout
    unsigned long long out_size = 0; // the number of bytes on stdout
};

run_result run_zavrick(const std::vector<std::string> &args,
                       const run_options &options = {});

// Whether the program runs under qemu-user, as a cross build's does.
bool runs_under_qemu();
