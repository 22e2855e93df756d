// zavrick: converts a 16-bit, 44.1 kHz, stereo PCM WAVE file into an MSU1
// audio track. The entry point on POSIX systems; Windows has its own, in
// main_windows.cpp.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "cli/run.hpp"
#include "io/signals.hpp"

namespace {

// A standard stream that is closed at start is held open on /dev/null the
// wrong way round, so that it keeps failing as a closed stream does and no
// file the run opens can take its number.
void hold_standard_streams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    }
}

} // namespace

int main(int argc, char **argv)
{
    hold_standard_streams();
    handle_signals();
    return run(argc, argv);
}
