// A library for LD_PRELOAD under which nothing can be allocated, as under a
// tight "ulimit -v": from the program's own start-up on, every malloc,
// calloc, realloc, memalign and aligned_alloc fails with ENOMEM. The
// program's start-up comes after this library's, and it is where the C++
// runtime sets aside its memory for exceptions, so that reserve is gone
// too. With NO_MEMORY_FOR=N in the environment, only the Nth allocation
// from then on fails, and every other one is made.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace {

bool started = false;
// The allocation that fails, counted from 1; 0 for every one.
unsigned long refused = 0;
unsigned long made = 0;

__attribute__((constructor)) void start()
{
    if (const char *which = std::getenv("NO_MEMORY_FOR"))
        refused = std::strtoul(which, nullptr, 10);
    started = true;
}

// Whether an allocation must fail; if so, errno says why.
bool refuse()
{
    if (!started)
        return false;
    if (refused != 0 && ++made != refused)
        return false;
    errno = ENOMEM;
    return true;
}

} // namespace

extern "C" {

// The C library's own allocator, for the calls made before the program
// starts.
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);

void *malloc(std::size_t size)
{
    return refuse() ? nullptr : __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size)
{
    return refuse() ? nullptr : __libc_calloc(count, size);
}

void *realloc(void *old, std::size_t size)
{
    return refuse() ? nullptr : __libc_realloc(old, size);
}

void *memalign(std::size_t alignment, std::size_t size)
{
    return refuse() ? nullptr : __libc_memalign(alignment, size);
}

void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    return memalign(alignment, size);
}
}
