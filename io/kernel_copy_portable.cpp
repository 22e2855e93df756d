// Where the system has no kernel copy, or the build makes only the calls
// that every POSIX system has: the buffer does all the copying.
#include "io/kernel_copy.hpp"

bool copy_in_kernel(const source &, const sink &, std::uint64_t &)
{
    return false;
}

bool copy_frames_in_kernel(const source &, const sink &, std::uint64_t &)
{
    return false;
}
