// The console events that stop a pack on Windows: Ctrl-C, Ctrl-Break and
// the closing of the console. The system calls the handler on a thread of
// its own, which only wakes a thread of the pack's; that one cleans up and
// ends the process as Ctrl-C ends a program there. The decoders have no
// console, so the event reaches the pack alone, and the cleanup ends them.
#include "pack/cleanup.hpp"

#include <windows.h>

namespace {

HANDLE event_came = nullptr;

// How long the workers that the cleanup cut off are given to come to rest
// at its lock. Wine, ending a process whose threads are still in the
// middle of their calls, hangs now and then (6 runs in 30 on two busy
// cores); given this time, it ended 30 runs in 30.
constexpr DWORD settling_ms = 250;

DWORD WINAPI clean_up_and_end(void *)
{
    ::WaitForSingleObject(event_came, INFINITE);
    clean_up_for_interruption();
    ::Sleep(settling_ms);
    ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return 0;
}

BOOL WINAPI wake_the_cleanup(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT &&
        event != CTRL_CLOSE_EVENT)
        return FALSE;
    ::SetEvent(event_came);
    // The system ends the process once a close event's handler returns;
    // this one waits for the cleanup's thread to end it instead.
    ::Sleep(INFINITE);
    return TRUE;
}

} // namespace

void handle_interruptions()
{
    event_came = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event_came)
        return;
    const HANDLE cleaner =
        ::CreateThread(nullptr, 0, clean_up_and_end, nullptr, 0, nullptr);
    if (!cleaner)
        return;
    ::CloseHandle(cleaner);
    ::SetConsoleCtrlHandler(wake_the_cleanup, TRUE);
}
