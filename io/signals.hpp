// What the signals that end a run leave behind: on POSIX systems the
// signals others send, on Windows the console's Ctrl-C, Ctrl-Break and
// close events. signals_posix.cpp and signals_windows.cpp hold each
// system's own.
#pragma once

// Makes the events that end a run empty the file registered with
// empty_on_signal before they end the process as they otherwise would, so
// that no half track is left behind and the caller still sees how the
// process ended. Called once, at start, on the thread that runs the
// conversion.
//
// POSIX: SIGINT, SIGTERM and SIGHUP; the process then ends by that signal.
// A signal that was ignored when the program started stays ignored, as
// nohup and the shell's background jobs expect. SIGXFSZ is ignored, so that
// a file size limit makes a write fail rather than end the process
// unreported.
//
// Windows: Ctrl-C, Ctrl-Break and the closing of the console; the process
// then ends with STATUS_CONTROL_C_EXIT, as Ctrl-C ends a program there.
// Ctrl-C stays ignored if it was ignored when the program started.
void handle_signals();

// Registers the regular file at `fd` as the one to empty, or with -1 none.
// Must be called with -1 before that descriptor is closed.
void empty_on_signal(int fd);
