// The signals that end a run, on POSIX systems.
#include "io/signals.hpp"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t file_to_empty = -1;

// Every signal whose default action ends the process, but SIGXFSZ, which is
// ignored, SIGKILL and SIGSTOP, which can't be caught, and the signals
// below SIGRTMIN that the C library keeps for itself (glibc's 32 and 33).
// The program's own faults are among them, sent from outside or not.
constexpr int named_signals_that_end[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM,
    SIGUSR1,   SIGUSR2, SIGXCPU, SIGPROF, SIGABRT, SIGTRAP,
    SIGVTALRM, SIGSYS,  SIGSEGV, SIGBUS,  SIGILL,  SIGFPE,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The named ones, then the real-time signals, SIGRTMIN to SIGRTMAX, which
// the C library numbers when the program runs.
struct signal_list {
    int signals[sizeof named_signals_that_end / sizeof(int) + 128];
    std::size_t count = 0;
};

const signal_list &signals_that_end()
{
    static const signal_list list = [] {
        signal_list made;
        for (const int signal : named_signals_that_end)
            made.signals[made.count++] = signal;
#ifdef SIGRTMIN
        for (int signal = SIGRTMIN;
             signal <= SIGRTMAX &&
             made.count < sizeof made.signals / sizeof(int);
             ++signal)
            made.signals[made.count++] = signal;
#endif
        return made;
    }();
    return list;
}

extern "C" void empty_and_end(int signal)
{
    // Only async-signal-safe calls here. The handler was reset to the
    // default when it was entered, and every ending signal stays blocked
    // until the handler returns, when the raised one ends the process; a
    // fault of the program's own comes again then, and ends it just so.
    const int fd = file_to_empty;
    while (fd >= 0 && ::ftruncate(fd, 0) != 0 && errno == EINTR) {
    }
    ::raise(signal);
}

} // namespace

std::span<const int> ending_signals()
{
    const signal_list &list = signals_that_end();
    return {list.signals, list.count};
}

void handle_signals()
{
    ::signal(SIGXFSZ, SIG_IGN);
    // A stack of its own for the handler, so that a stack that has
    // overflowed is emptied too.
    static char handler_stack[64 * 1024];
    stack_t alternate = {};
    alternate.ss_sp = handler_stack;
    alternate.ss_size = sizeof handler_stack;
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action = {};
    action.sa_handler = empty_and_end;
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_ONSTACK);
    sigemptyset(&action.sa_mask);
    for (const int signal : ending_signals())
        sigaddset(&action.sa_mask, signal);
    // One call a signal: a signal ignored when the run started, as nohup
    // ignores SIGHUP, gets its old action back, and one that comes in
    // between waits, held, until it has.
    const signals_held held;
    for (const int signal : ending_signals()) {
        struct sigaction before;
        if (::sigaction(signal, &action, &before) == 0 &&
            before.sa_handler == SIG_IGN)
            ::sigaction(signal, &before, nullptr);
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
    for (const int signal : ending_signals())
        sigaddset(&ending, signal);
    ::sigprocmask(SIG_BLOCK, &ending, &before_);
}

signals_held::~signals_held()
{
    ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}
