// The signals that stop a pack, on POSIX systems: every thread holds them
// back, and one thread waits for them, so that the cleanup may take locks
// and free nothing of what the others use.
#include "pack/cleanup.hpp"

#include <csignal>
#include <pthread.h>
#include <thread>

#include "io/signals.hpp"

void handle_interruptions()
{
    ::signal(SIGXFSZ, SIG_IGN);
    sigset_t stopping;
    sigemptyset(&stopping);
    for (const int signal : ending_signals()) {
        struct sigaction before;
        // One that was ignored at start stays ignored, as nohup expects.
        if (::sigaction(signal, nullptr, &before) == 0 &&
            before.sa_handler != SIG_IGN)
            sigaddset(&stopping, signal);
    }
    ::pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    std::thread([stopping] {
        int signal = 0;
        while (::sigwait(&stopping, &signal) != 0) {
        }
        clean_up_for_interruption();
        // Then the signal ends the process, as it would have at once.
        ::signal(signal, SIG_DFL);
        sigset_t just_it;
        sigemptyset(&just_it);
        sigaddset(&just_it, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &just_it, nullptr);
        ::raise(signal);
    }).detach();
}
