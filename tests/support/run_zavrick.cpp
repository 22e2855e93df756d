#include "tests/support/run_zavrick.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#if ZAVRICK_HAVE_PR_CAPBSET_DROP
#include <linux/capability.h>
#include <sys/prctl.h>
#endif

#include "io/signals.hpp"
#include "tests/support/stream_ends.hpp"
#include "tests/support/test_platform.hpp"

// POSIX has the program declare it; only some C libraries do.
extern char **environ;

namespace {

// The emulator that runs the program when it was built for another
// machine, as "/usr/bin/env|G_SLICE=always-malloc|qemu-aarch64|-L|…", or the
// loader that starts it; empty otherwise.
#ifdef ZAVRICK_EMULATOR
constexpr char emulator[] = ZAVRICK_EMULATOR;
#else
constexpr char emulator[] = "";
#endif

// The words that start the program: the emulator's, if any, then the
// program's path and `args`. A library to preload goes to a program that
// qemu emulates through its -E: in the environment, qemu itself would try
// to load it.
std::vector<std::string> command_words(const std::string &program, bool native,
                                       const std::vector<std::string> &args,
                                       std::vector<std::string> &env)
{
    std::vector<std::string> words;
    for (std::string_view rest = native ? "" : emulator; !rest.empty();) {
        const auto bar = std::min(rest.find('|'), rest.size());
        words.emplace_back(rest.substr(0, bar));
        rest.remove_prefix(std::min(bar + 1, rest.size()));
    }
    if (runs_under_qemu() && !native) {
        for (auto it = env.begin(); it != env.end();) {
            if (!it->starts_with("LD_PRELOAD=")) {
                ++it;
                continue;
            }
            words.insert(words.end(), {"-E", *it});
            it = env.erase(it);
        }
    }
    words.emplace_back(program.empty() ? ZAVRICK_BINARY : program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// What an emulator says of its own when the program ends by a signal that
// dumps core ("qemu: uncaught target signal 3 (Quit) - core dumped"),
// which is none of the program's words.
std::string without_emulator_lines(std::string err)
{
    if (emulator[0] == '\0')
        return err;
    const std::string_view own = "qemu: uncaught target signal ";
    for (std::size_t at; (at = err.find(own)) != std::string::npos;) {
        const std::size_t end = err.find('\n', at);
        err.erase(at, end == std::string::npos ? end : end - at + 1);
    }
    return err;
}

// The highest descriptor that the child may have to close.
int highest_descriptor()
{
    const long most = ::sysconf(_SC_OPEN_MAX);
    return most > 0 && most < 65536 ? static_cast<int>(most) - 1 : 65535;
}

struct pipe_pair {
    int read = -1;
    int write = -1;
};

pipe_pair new_pipe()
{
    int fds[2];
    if (make_pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    return {fds[0], fds[1]};
}

void close_fd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(char *const *argv, char *const *envp,
                             const run_options &options, const pipe_pair &in,
                             const pipe_pair &out, const pipe_pair &err,
                             [[maybe_unused]] int highest)
{
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0)
        ::_exit(127);
    if (options.own_process_group && ::setpgid(0, 0) != 0)
        ::_exit(127);
    int stdin_fd = in.read;
    if (!options.stdin_file.empty())
        stdin_fd = ::open(options.stdin_file.c_str(), O_RDONLY | O_CLOEXEC);
    int stdout_fd = out.write;
    if (!options.stdout_file.empty())
        stdout_fd =
            ::open(options.stdout_file.c_str(),
                   (options.stdout_read_write ? O_RDWR : O_WRONLY | O_APPEND) |
                       O_CREAT | O_CLOEXEC,
                   0666);
    int stderr_fd = err.write;
    if (!options.stderr_file.empty())
        stderr_fd = ::open(options.stderr_file.c_str(),
                           (options.stderr_appends ? O_APPEND : O_TRUNC) |
                               O_WRONLY | O_CREAT | O_CLOEXEC,
                           0666);
    if (stdin_fd < 0 || stdout_fd < 0 || stderr_fd < 0 ||
        ::dup2(stdin_fd, 0) < 0 || ::dup2(stdout_fd, 1) < 0 ||
        ::dup2(stderr_fd, 2) < 0)
        ::_exit(127);
        // Only the three standard streams go to the program, whatever the
        // test itself was started with.
#if ZAVRICK_HAVE_CLOSE_RANGE
    ::close_range(3, ~0U, 0);
#else
    for (int fd = 3; fd <= highest; ++fd)
        ::close(fd);
#endif
    for (const int fd : options.closed)
        ::close(fd);
    ::signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    // Whatever the tests were started with, the program starts as from an
    // interactive shell, but for the signals the test ignores.
    for (const int signal : ending_signals()) {
        if (signal != SIGPIPE)
            ::signal(signal, SIG_DFL);
    }
    ::signal(SIGXFSZ, SIG_DFL);
    for (const int signal : options.ignored_signals)
        ::signal(signal, SIG_IGN);
        // Dropped from the bounding set, the two powers stay gone across exec,
        // even for root. Where they can't be dropped, root can't obey.
#if ZAVRICK_HAVE_PR_CAPBSET_DROP
    if (options.obey_permissions &&
        (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE) != 0 ||
         ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH) != 0))
        ::_exit(126);
#else
    if (options.obey_permissions && ::geteuid() == 0)
        ::_exit(126);
#endif
    const struct {
        decltype(RLIMIT_FSIZE) resource;
        long value;
    } limits[] = {{RLIMIT_FSIZE, options.file_size_limit},
                  {RLIMIT_NOFILE, options.open_files_limit}};
    for (const auto &limit : limits) {
        const rlimit value{static_cast<rlim_t>(limit.value),
                           static_cast<rlim_t>(limit.value)};
        if (limit.value >= 0 && ::setrlimit(limit.resource, &value) != 0)
            ::_exit(127);
    }
    if (options.soft_open_files_limit >= 0) {
        rlimit value;
        ::getrlimit(RLIMIT_NOFILE, &value);
        value.rlim_cur = static_cast<rlim_t>(options.soft_open_files_limit);
        if (::setrlimit(RLIMIT_NOFILE, &value) != 0)
            ::_exit(127);
    }
    // A run that a fault ends leaves no core file behind.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

// Feeds the input and drains both outputs at once, so that neither side
// can block the other.
void exchange(const run_options &options, int &to_child, int &from_out,
              int &from_err, run_result &result)
{
    stream_ends out(options.out_limit), err(0);
    std::size_t fed = 0;
    if (options.input.empty())
        close_fd(to_child);
    else
        ::fcntl(to_child, F_SETFL, O_NONBLOCK);
    char buffer[65536];
    while (to_child >= 0 || from_out >= 0 || from_err >= 0) {
        pollfd fds[3] = {{to_child, POLLOUT, 0},
                         {from_out, POLLIN, 0},
                         {from_err, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("poll failed");
        }
        if (fds[0].revents != 0) {
            std::size_t size = options.input.size() - fed;
            if (options.piece != 0)
                size = std::min(size, options.piece);
            const ssize_t n =
                ::write(to_child, options.input.data() + fed, size);
            if (n > 0)
                fed += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN) || fed == options.input.size())
                close_fd(to_child);
            else if (options.piece != 0)
                ::usleep(200);
        }
        int *readers[2] = {&from_out, &from_err};
        stream_ends *sinks[2] = {&out, &err};
        for (int i = 0; i < 2; ++i) {
            if (fds[i + 1].revents == 0)
                continue;
            const ssize_t n = ::read(*readers[i], buffer, sizeof buffer);
            if (n <= 0)
                close_fd(*readers[i]);
            else
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
        }
    }
    result.out = out.head();
    result.out_tail = out.tail();
    result.out_size = out.size();
    result.err = without_emulator_lines(err.head());
    result.err_as_written = result.err;
}

} // namespace

bool runs_under_qemu()
{
    return std::string_view(emulator).find("qemu-") != std::string_view::npos;
}

run_result run_zavrick(const std::vector<std::string> &args,
                       const run_options &options)
{
    // The child may stop reading its input early; that must not kill the
    // test.
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> variables = options.env;
    std::vector<std::string> words =
        command_words(options.program, options.native, args, variables);
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The run's own variables replace those of the test's environment
    // with the same name: a program sees the first of two, but qemu-user,
    // which builds the emulated program's environment, keeps the last.
    for (char **variable = environ; *variable; ++variable) {
        const std::string_view name(*variable, std::strcspn(*variable, "="));
        const bool replaced = std::any_of(
            options.env.begin(), options.env.end(), [&](const std::string &v) {
                return v.size() > name.size() && v[name.size()] == '=' &&
                       v.starts_with(name);
            });
        if (!replaced)
            variables.emplace_back(*variable);
    }
    std::vector<char *> envp;
    for (std::string &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    pipe_pair in = new_pipe(), out = new_pipe(), err = new_pipe();
    // A reader that is gone is gone before the child starts: closed after
    // the fork, it would still be there for a child that writes first.
    if (options.stdout_reader_gone)
        close_fd(out.read);
    if (options.stderr_reader_gone)
        close_fd(err.read);
    const int highest = highest_descriptor();
    // Numbered once, here, rather than in the child.
    static_cast<void>(ending_signals());
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
        exec_child(argv.data(), envp.data(), options, in, out, err, highest);

    close_fd(in.read);
    close_fd(out.write);
    close_fd(err.write);
    if (options.meanwhile)
        options.meanwhile(pid);
    run_result result{.status = -1};
    exchange(options, in.write, out.read, err.read, result);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status =
        WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}
