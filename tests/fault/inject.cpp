// A library for LD_PRELOAD that makes one chosen system call fail, so that
// tests can see what the program does about it.
//
//   ZAVRICK_FAULT=NAME:N:WHAT  the Nth call of NAME (read, write, lseek,
//                              sendfile, splice, close, ftruncate, open,
//                              fstat (statx too), pread, mkstemp
//                              (mkostemp too) or unlink) fails with WHAT
//                              (EIO, ENOSPC, EINTR or EAGAIN); for WHAT
//                              "short", a call that moves bytes moves
//                              at most half of what it was asked to; for
//                              WHAT "slow", the call waits before it is
//                              made, as ZAVRICK_FAULT_NOW says, and for
//                              "slow_after" (close only) once it is made,
//                              before it returns; for WHAT
//                              "overflow" or "abort", the call overflows
//                              the stack or calls abort(), as a fault of the
//                              program's own would. N 0 means every call.
//   ZAVRICK_FAULT_NOW=PATH     a slow call makes the file PATH, to tell the
//                              test that the call is now being made, and
//                              waits until the test removes it (a minute
//                              at most) before it goes on
//   ZAVRICK_NO_TMPFILE=1       every open of an unnamed temporary file
//                              (O_TMPFILE) fails, as on a file system that
//                              has none
//   ZAVRICK_FAULT_LOG=PATH     at exit, PATH gets a line "NAME COUNT" for
//                              each of those calls the program made
//
// Each call is taken under the system's own name, with the system's own
// off_t, and where the C library has them also under its names for 64-bit
// offsets (lseek64 and the like), which a 32-bit program built for large
// files calls instead; both count as the one call.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#if ZAVRICK_HAVE_SENDFILE
#include <sys/sendfile.h>
#endif
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum call {
    call_read,
    call_write,
    call_lseek,
    call_sendfile,
    call_splice,
    call_close,
    call_ftruncate,
    call_open,
    call_fstat,
    call_pread,
    call_mkstemp,
    call_unlink,
    call_count
};
const char *const call_names[call_count] = {
    "read",      "write", "lseek", "sendfile", "splice",  "close",
    "ftruncate", "open",  "fstat", "pread",    "mkstemp", "unlink"};

struct fault_plan {
    int call = -1;
    unsigned long nth = 0;
    int error = 0; // 0: a short count, or a wait, instead
    bool slow = false;
    bool slow_after = false;
    enum { none, overflow, abort } crash = none;
    bool no_tmpfile = false;
};

fault_plan plan;
unsigned long counts[call_count];

fault_plan read_plan()
{
    fault_plan p;
    const char *wanted = std::getenv("ZAVRICK_FAULT");
    if (!wanted)
        return p;
    char name[32], what[32];
    if (std::sscanf(wanted, "%31[^:]:%lu:%31s", name, &p.nth, what) != 3)
        return p;
    for (int i = 0; i < call_count; ++i) {
        if (std::strcmp(name, call_names[i]) == 0)
            p.call = i;
    }
    const struct {
        const char *name;
        int error;
    } errors[] = {{"EIO", EIO},
                  {"ENOSPC", ENOSPC},
                  {"EINTR", EINTR},
                  {"EAGAIN", EAGAIN},
                  {"short", 0}};
    for (const auto &e : errors) {
        if (std::strcmp(what, e.name) == 0)
            p.error = e.error;
    }
    p.slow = std::strcmp(what, "slow") == 0;
    p.slow_after = std::strcmp(what, "slow_after") == 0;
    if (std::strcmp(what, "overflow") == 0)
        p.crash = fault_plan::overflow;
    if (std::strcmp(what, "abort") == 0)
        p.crash = fault_plan::abort;
    return p;
}

__attribute__((constructor)) void start()
{
    plan = read_plan();
    const char *no_tmpfile = std::getenv("ZAVRICK_NO_TMPFILE");
    plan.no_tmpfile = no_tmpfile && std::strcmp(no_tmpfile, "1") == 0;
}

__attribute__((destructor)) void finish()
{
    const char *path = std::getenv("ZAVRICK_FAULT_LOG");
    if (!path)
        return;
    std::FILE *log = std::fopen(path, "w");
    if (!log)
        return;
    for (int i = 0; i < call_count; ++i)
        std::fprintf(log, "%s %lu\n", call_names[i], counts[i]);
    std::fclose(log);
}

enum class verdict { pass, fail, shorten, pass_then_wait };

// Calls itself until the stack is gone, each call's frame kept in use.
[[gnu::noinline]] int overflow(volatile char *caller, unsigned long depth)
{
    volatile char frame[4096];
    frame[0] = caller ? caller[0] : 1;
    if (depth == ~0ul)
        return frame[0];
    return overflow(frame, depth + 1) + frame[0];
}

// Tells the test that a slow call is being made, and waits until it has
// acted: it removes the file then, unless it ended the program meanwhile.
void hand_off()
{
    const char *now = std::getenv("ZAVRICK_FAULT_NOW");
    if (!now)
        return;
    static const auto real_open =
        reinterpret_cast<int (*)(const char *, int, ...)>(
            dlsym(RTLD_NEXT, "open"));
    static const auto real_close =
        reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
    const int fd = real_open(now, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0)
        real_close(fd);
    const timespec a_millisecond{0, 1000000};
    for (int waited = 0; waited < 60000 && ::access(now, F_OK) == 0; ++waited)
        nanosleep(&a_millisecond, nullptr);
}

verdict next(call c)
{
    ++counts[c];
    if (plan.call != c || (plan.nth != 0 && counts[c] != plan.nth))
        return verdict::pass;
    if (plan.slow) {
        hand_off();
        return verdict::pass;
    }
    if (plan.slow_after)
        return verdict::pass_then_wait;
    if (plan.crash == fault_plan::overflow)
        overflow(nullptr, 0);
    if (plan.crash == fault_plan::abort)
        std::abort();
    if (plan.error == 0)
        return verdict::shorten;
    errno = plan.error;
    return verdict::fail;
}

template <typename function> function real(const char *name)
{
    return reinterpret_cast<function>(dlsym(RTLD_NEXT, name));
}

// Counts a call of `c` that moves at most `size` bytes: false when it is
// to fail, with errno set; otherwise true, with `size` what it may move.
bool may_move(call c, std::size_t &size)
{
    const verdict v = next(c);
    if (v == verdict::fail)
        return false;
    if (v == verdict::shorten && size > 1)
        size /= 2;
    return true;
}

#ifdef O_TMPFILE
constexpr int tmpfile_flag = O_TMPFILE;
#else
constexpr int tmpfile_flag = 0;
#endif

bool takes_mode(int flags)
{
    return (flags & O_CREAT) != 0 ||
           (tmpfile_flag != 0 && (flags & tmpfile_flag) == tmpfile_flag);
}

// An open through `next_open`, the C library's open or open64.
template <typename open_function>
int opened(open_function next_open, const char *path, int flags, mode_t mode)
{
    if (plan.no_tmpfile && tmpfile_flag != 0 &&
        (flags & tmpfile_flag) == tmpfile_flag) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (next(call_open) == verdict::fail)
        return -1;
    return next_open(path, flags, mode);
}

} // namespace

extern "C" {

ssize_t read(int fd, void *buffer, std::size_t size)
{
    static const auto next_read =
        real<ssize_t (*)(int, void *, std::size_t)>("read");
    return may_move(call_read, size) ? next_read(fd, buffer, size) : -1;
}

ssize_t write(int fd, const void *buffer, std::size_t size)
{
    static const auto next_write =
        real<ssize_t (*)(int, const void *, std::size_t)>("write");
    return may_move(call_write, size) ? next_write(fd, buffer, size) : -1;
}

off_t lseek(int fd, off_t offset, int whence)
{
    static const auto next_lseek = real<off_t (*)(int, off_t, int)>("lseek");
    if (next(call_lseek) == verdict::fail)
        return -1;
    return next_lseek(fd, offset, whence);
}

#if ZAVRICK_HAVE_SENDFILE
ssize_t sendfile(int out, int in, off_t *offset, std::size_t size)
{
    static const auto next_sendfile =
        real<ssize_t (*)(int, int, off_t *, std::size_t)>("sendfile");
    return may_move(call_sendfile, size) ? next_sendfile(out, in, offset, size)
                                         : -1;
}
#endif

#if ZAVRICK_HAVE_SPLICE
ssize_t splice(int in, loff_t *in_offset, int out, loff_t *out_offset,
               std::size_t size, unsigned int flags)
{
    static const auto next_splice = real<ssize_t (*)(
        int, loff_t *, int, loff_t *, std::size_t, unsigned int)>("splice");
    return may_move(call_splice, size)
               ? next_splice(in, in_offset, out, out_offset, size, flags)
               : -1;
}
#endif

int close(int fd)
{
    static const auto next_close = real<int (*)(int)>("close");
    const verdict v = next(call_close);
    if (v == verdict::fail)
        return -1;
    const int closed = next_close(fd);
    if (v == verdict::pass_then_wait) {
        const int error = errno;
        hand_off();
        errno = error;
    }
    return closed;
}

int ftruncate(int fd, off_t length)
{
    static const auto next_ftruncate = real<int (*)(int, off_t)>("ftruncate");
    if (next(call_ftruncate) == verdict::fail)
        return -1;
    return next_ftruncate(fd, length);
}

int open(const char *path, int flags, ...)
{
    static const auto next_open = real<int (*)(const char *, int, ...)>("open");
    va_list args;
    va_start(args, flags);
    // A mode_t narrower than int (macOS's) arrives promoted.
    const mode_t mode =
        takes_mode(flags) ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
    va_end(args);
    return opened(next_open, path, flags, mode);
}

int fstat(int fd, struct stat *st)
{
    static const auto next_fstat = real<int (*)(int, struct stat *)>("fstat");
    if (next(call_fstat) == verdict::fail)
        return -1;
    return next_fstat(fd, st);
}

#if defined(__linux__) && defined(AT_STATX_FORCE_SYNC)
// How Linux's program takes a file's facts; counted as fstat.
int statx(int folder, const char *path, int flags, unsigned mask,
          struct statx *facts)
{
    static const auto next_statx =
        real<int (*)(int, const char *, int, unsigned, struct statx *)>(
            "statx");
    if (next(call_fstat) == verdict::fail)
        return -1;
    return next_statx(folder, path, flags, mask, facts);
}
#endif

ssize_t pread(int fd, void *buffer, std::size_t size, off_t offset)
{
    static const auto next_pread =
        real<ssize_t (*)(int, void *, std::size_t, off_t)>("pread");
    return may_move(call_pread, size) ? next_pread(fd, buffer, size, offset)
                                      : -1;
}

int mkstemp(char *pattern)
{
    static const auto next_mkstemp = real<int (*)(char *)>("mkstemp");
    if (next(call_mkstemp) == verdict::fail)
        return -1;
    return next_mkstemp(pattern);
}

#if ZAVRICK_HAVE_MKOSTEMP
int mkostemp(char *pattern, int flags)
{
    static const auto next_mkostemp = real<int (*)(char *, int)>("mkostemp");
    if (next(call_mkstemp) == verdict::fail)
        return -1;
    return next_mkostemp(pattern, flags);
}
#endif

int unlink(const char *path)
{
    static const auto next_unlink = real<int (*)(const char *)>("unlink");
    if (next(call_unlink) == verdict::fail)
        return -1;
    return next_unlink(path);
}

#if ZAVRICK_HAVE_LARGEFILE64
// The same calls under the names for 64-bit offsets.

int open64(const char *path, int flags, ...)
{
    static const auto next_open =
        real<int (*)(const char *, int, ...)>("open64");
    va_list args;
    va_start(args, flags);
    // A mode_t narrower than int (macOS's) arrives promoted.
    const mode_t mode =
        takes_mode(flags) ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
    va_end(args);
    return opened(next_open, path, flags, mode);
}

off64_t lseek64(int fd, off64_t offset, int whence)
{
    static const auto next_lseek =
        real<off64_t (*)(int, off64_t, int)>("lseek64");
    if (next(call_lseek) == verdict::fail)
        return -1;
    return next_lseek(fd, offset, whence);
}

int ftruncate64(int fd, off64_t length)
{
    static const auto next_ftruncate =
        real<int (*)(int, off64_t)>("ftruncate64");
    if (next(call_ftruncate) == verdict::fail)
        return -1;
    return next_ftruncate(fd, length);
}

int fstat64(int fd, struct stat64 *st)
{
    static const auto next_fstat =
        real<int (*)(int, struct stat64 *)>("fstat64");
    if (next(call_fstat) == verdict::fail)
        return -1;
    return next_fstat(fd, st);
}

ssize_t pread64(int fd, void *buffer, std::size_t size, off64_t offset)
{
    static const auto next_pread =
        real<ssize_t (*)(int, void *, std::size_t, off64_t)>("pread64");
    return may_move(call_pread, size) ? next_pread(fd, buffer, size, offset)
                                      : -1;
}

int mkstemp64(char *pattern)
{
    static const auto next_mkstemp = real<int (*)(char *)>("mkstemp64");
    if (next(call_mkstemp) == verdict::fail)
        return -1;
    return next_mkstemp(pattern);
}

#if ZAVRICK_HAVE_MKOSTEMP
int mkostemp64(char *pattern, int flags)
{
    static const auto next_mkostemp = real<int (*)(char *, int)>("mkostemp64");
    if (next(call_mkstemp) == verdict::fail)
        return -1;
    return next_mkostemp(pattern, flags);
}
#endif

#if ZAVRICK_HAVE_SENDFILE
ssize_t sendfile64(int out, int in, off64_t *offset, std::size_t size)
{
    static const auto next_sendfile =
        real<ssize_t (*)(int, int, off64_t *, std::size_t)>("sendfile64");
    return may_move(call_sendfile, size) ? next_sendfile(out, in, offset, size)
                                         : -1;
}
#endif
#endif
}
