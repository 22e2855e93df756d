// What the signals that end a run leave behind: on POSIX systems the
// signals others send, on Windows the console's Ctrl-C, Ctrl-Break and
// close events. signals_posix.cpp and signals_windows.cpp hold each
// system's own.
#pragma once

#ifndef _WIN32
#include <csignal>
#include <span>
#endif

// Makes the events that end a run empty the file registered with
// empty_on_signal before they end the process as they otherwise would, so
// that no half track is left behind and the caller still sees how the
// process ended. Called once, at start, on the thread that runs the
// conversion.
//
// POSIX: every signal whose default action ends the process: SIGHUP,
// SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
// SIGVTALRM, SIGPROF, the faults SIGABRT, SIGTRAP, SIGSYS, SIGSEGV, SIGBUS,
// SIGILL and SIGFPE, whether sent from outside or the program's own (a
// stack overflow among them, for the handler has a stack of its own),
// and, where they exist, SIGPOLL, SIGPWR, SIGSTKFLT and the real-time
// signals SIGRTMIN to SIGRTMAX; the process then ends by that signal. A
// signal that was ignored when the program started stays ignored, as nohup
// and the shell's background jobs expect. SIGXFSZ is ignored, so that a
// file size limit makes a write fail rather than end the process
// unreported. SIGKILL can't be caught, nor can the signals that the C
// library keeps for itself below SIGRTMIN (glibc's 32 and 33): those can
// leave a partial track.
//
// Windows: Ctrl-C, Ctrl-Break and the closing of the console; the process
// then ends with STATUS_CONTROL_C_EXIT, as Ctrl-C ends a program there.
// Ctrl-C stays ignored if it was ignored when the program started.
void handle_signals();

// Registers the regular file at `fd` as the one to empty, or with -1 none.
// Must be called with -1 before that descriptor is closed.
void empty_on_signal(int fd);

#ifndef _WIN32
// The signals of the list above that this system has, each once: the ones
// that handle_signals() makes empty the file.
std::span<const int> ending_signals();

// Holds back the signals that end a run for as long as it lives, so that a
// step that must not be cut short (making a named file and removing its
// name again) is not; a signal sent meanwhile comes when it ends.
class signals_held {
  public:
    signals_held();
    ~signals_held();
    signals_held(const signals_held &) = delete;
    signals_held &operator=(const signals_held &) = delete;

  private:
    sigset_t before_;
};
#endif
