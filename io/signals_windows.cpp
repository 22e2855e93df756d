// The console events that end a run, on Windows.
#include "io/signals.hpp"

#include <atomic>
#include <io.h>
#include <windows.h>

namespace {

// The thread that converts, stopped before the file is emptied: it may be
// inside the C runtime, holding its locks, so the handler calls nothing of
// the C runtime and goes to the system alone.
HANDLE converting_thread = nullptr;

// The file to empty, as the system's handle; INVALID_HANDLE_VALUE for none.
std::atomic<HANDLE> file_to_empty = INVALID_HANDLE_VALUE;
static_assert(std::atomic<HANDLE>::is_always_lock_free);

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI empty_and_end(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT &&
        event != CTRL_CLOSE_EVENT)
        return FALSE;
    if (converting_thread)
        ::SuspendThread(converting_thread);
    const HANDLE file = file_to_empty;
    if (file != INVALID_HANDLE_VALUE) {
        FILE_END_OF_FILE_INFO end{};
        ::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end);
    }
    ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

} // namespace

void handle_signals()
{
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(),
                      ::GetCurrentProcess(), &converting_thread,
                      THREAD_SUSPEND_RESUME, FALSE, 0);
    ::SetConsoleCtrlHandler(empty_and_end, TRUE);
}

void empty_on_signal(int fd)
{
    const HANDLE file = fd >= 0 ? reinterpret_cast<HANDLE>(::_get_osfhandle(fd))
                                : INVALID_HANDLE_VALUE;
    file_to_empty = file;
}
