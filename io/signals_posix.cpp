// The signals that end a run, on POSIX systems.
#include "io/signals.hpp"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t file_to_empty = -1;

// The signals that others send to end a program, as GNU sort cleans up
// after them. The program's own faults (SIGSEGV, SIGBUS, SIGABRT) and the
// real-time signals are left as they are.
constexpr int signals_that_end[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM,
    SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
};

extern "C" void empty_and_end(int signal)
{
    // Only async-signal-safe calls here. The handler was reset to the
    // default when it was entered, and every ending signal stays blocked
    // until the handler returns, when the raised one ends the process.
    const int fd = file_to_empty;
    while (fd >= 0 && ::ftruncate(fd, 0) != 0 && errno == EINTR) {
    }
    ::raise(signal);
}

} // namespace

std::span<const int> ending_signals()
{
    return signals_that_end;
}

void handle_signals()
{
    ::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action = {};
    action.sa_handler = empty_and_end;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    for (const int signal : signals_that_end)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : signals_that_end) {
        struct sigaction before;
        if (::sigaction(signal, nullptr, &before) == 0 &&
            before.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

void empty_on_signal(int fd)
{
    file_to_empty = fd;
}

signals_held::signals_held()
{
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : signals_that_end)
        sigaddset(&ending, signal);
    ::sigprocmask(SIG_BLOCK, &ending, &before_);
}

signals_held::~signals_held()
{
    ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}
