// The signals that end a run, on POSIX systems.
#include "io/signals.hpp"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t file_to_empty = -1;

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void empty_and_end(int signal)
{
    // Only async-signal-safe calls here. The handler was reset to the
    // default when it was entered, and the signal stays blocked until the
    // handler returns, when it ends the process.
    const int fd = file_to_empty;
    while (fd >= 0 && ::ftruncate(fd, 0) != 0 && errno == EINTR) {
    }
    ::raise(signal);
}

} // namespace

void handle_signals()
{
    ::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action = {};
    action.sa_handler = empty_and_end;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    for (const int signal : ending_signals)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : ending_signals) {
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
