// The console events that stop a pack on Windows: Ctrl-C, Ctrl-Break and
// the closing of the console. The system calls the handler on a thread of
// its own; the cleanup ends every decoder, marks every temporary track for
// deleting, and the process ends as Ctrl-C ends a program there.
#include "pack/cleanup.hpp"

#include <windows.h>

namespace {

BOOL WINAPI clean_up_and_end(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT &&
        event != CTRL_CLOSE_EVENT)
        return FALSE;
    clean_up_for_interruption();
    ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

} // namespace

void handle_interruptions()
{
    ::SetConsoleCtrlHandler(clean_up_and_end, TRUE);
}
