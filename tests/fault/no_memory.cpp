// A library for LD_PRELOAD under which nothing can be allocated, as under a
// tight "ulimit -v": from the program's own start-up on, every malloc,
// calloc, realloc, memalign and aligned_alloc fails with ENOMEM. The
// program's start-up comes after this library's, and it is where the C++
// runtime sets aside its memory for exceptions, so that reserve is gone
// too.
#include <cerrno>
#include <cstddef>

namespace {

bool started = false;

__attribute__((constructor)) void start()
{
    started = true;
}

// Whether an allocation must fail; if so, errno says why.
bool refuse()
{
    if (started)
        errno = ENOMEM;
    return started;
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
