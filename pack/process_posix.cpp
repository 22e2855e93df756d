// Child processes on POSIX systems, through posix_spawn.
#include "pack/process.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "io/signals.hpp"

extern char **environ;

#ifndef ZAVRICK_HAVE_PIPE2
#error "ZAVRICK_HAVE_PIPE2 comes from the build: build with CMake"
#endif

namespace {

// A pipe whose two ends no child inherits.
result<std::pair<unique_fd, unique_fd>, int> new_pipe()
{
    // Both ends are close-on-exec: a child holding a stray write end would keep the reader from
    // ever seeing the end of the output.
    int ends[2];
#if ZAVRICK_HAVE_PIPE2
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return errno;
#else
    // The caller starts children one at a time, so none can inherit the
    // ends before they are marked.
    if (::pipe(ends) != 0)
        return errno;
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
#endif
    return std::pair{unique_fd(ends[0]), unique_fd(ends[1])};
}

// Owns the two objects that posix_spawn is given.
struct spawn_setup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    spawn_setup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~spawn_setup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    // A copy would destroy the same two objects twice.
    spawn_setup(const spawn_setup &) = delete;
    spawn_setup &operator=(const spawn_setup &) = delete;
};

bool can_run(const std::string &path)
{
    // A folder can pass the X_OK test too, so only a regular file counts.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

} // namespace

result<started_process, start_failure>
start_process(const std::string &program,
              const std::vector<std::string> &arguments, int error_fd)
{
    auto pipe = new_pipe();
    if (!pipe)
        return start_failure{pipe.error()};
    auto &[read_end, write_end] = pipe.value();
    spawn_setup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null",
                                     O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, write_end.get(),
                                     STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, error_fd, STDERR_FILENO);
    // The child takes the signals as a program started from the shell
    // does, whatever this process holds back or handles itself.
    sigset_t none, handled;
    sigemptyset(&none);
    sigemptyset(&handled);
    for (const int signal : ending_signals())
        sigaddset(&handled, signal);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &handled);
    // In a process group of its own, with whatever it starts: a terminal's
    // Ctrl-C reaches this process alone, and ending the group ends them all.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK |
                                                    POSIX_SPAWN_SETSIGDEF |
                                                    POSIX_SPAWN_SETPGROUP);

    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    const int failed = ::posix_spawn(&pid, program.c_str(), &setup.actions,
                                     &setup.attributes, argv.data(), environ);
    if (failed != 0)
        return start_failure{failed};
    return started_process{pid, std::move(read_end)};
}

// WNOWAIT leaves the ended child as a zombie, so its id can't pass to another process before
// collect(). A signal that interrupts the wait only restarts it.
void wait_until_ended(process_id id)
{
    siginfo_t info;
    while (::waitid(P_PID, static_cast<id_t>(id), &info, WEXITED | WNOWAIT) !=
               0 &&
           errno == EINTR) {
    }
}

// Reaps the child and frees its id, so it must be called once, and last, for each process.
process_ending collect(process_id id)
{
    int status = 0;
    while (::waitpid(static_cast<pid_t>(id), &status, 0) < 0 &&
           errno == EINTR) {
    }
    // A child ended by SIGKILL gives {killed, 9}; one that returns 1 gives {exited, 1}.
    if (WIFSIGNALED(status))
        return {process_ending::killed, WTERMSIG(status)};
    return {process_ending::exited, WEXITSTATUS(status)};
}

void end_process(process_id id)
{
    ::kill(-static_cast<pid_t>(id), SIGKILL);
}

std::optional<std::string> variable_of(const char *name)
{
    const char *value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

const char *const ffmpeg_install_hint =
    "install it (Debian and Ubuntu: apt-get install ffmpeg), or name it "
    "with --ffmpeg";

std::optional<std::string> find_program(std::string_view name)
{
    // As in a shell, a name with a slash is never looked up on the PATH.
    if (name.find('/') != std::string_view::npos) {
        std::string path(name);
        return can_run(path) ? std::optional{path} : std::nullopt;
    }
    // An unset and an empty PATH both fall back to these two folders. `folders` is a view into
    // `search`, which must outlive the loop.
    const std::string search = variable_of("PATH").value_or("/usr/bin:/bin");
    std::string_view folders = search;
    for (;;) {
        // Entries are tried in order, and the first match wins: "/opt/bin::/bin" tries
        // "/opt/bin/", "./", then "/bin/". At the last entry `colon` is npos, so substr() takes
        // all that is left.
        const auto colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // An empty entry is the current folder.
        std::string path = folder.empty() ? "." : std::string(folder);
        path += '/';
        path += name;
        if (can_run(path))
            return path;
        if (colon == std::string_view::npos)
            return std::nullopt;
        folders.remove_prefix(colon + 1);
    }
}
