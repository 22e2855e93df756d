// The few calls the tests make that differ between POSIX and Windows.
#pragma once

#include <cstddef>
#include <fcntl.h>
#include <string>

#ifdef _WIN32
#include <io.h>

inline int make_pipe(int fds[2])
{
    return ::_pipe(fds, 1 << 16, _O_BINARY);
}

inline long write_some(int fd, const void *data, std::size_t size)
{
    return ::_write(fd, data, static_cast<unsigned>(size));
}

inline long read_some(int fd, void *data, std::size_t size)
{
    return ::_read(fd, data, static_cast<unsigned>(size));
}

// Messages on standard error arrive in text mode, with "\r\n" line ends.
inline std::string without_returns(std::string text)
{
    std::erase(text, '\r');
    return text;
}
#else
#include <unistd.h>

// Files are opened in binary mode on every system; elsewhere there is no
// other.
constexpr int O_BINARY = 0;

inline int make_pipe(int fds[2])
{
    return ::pipe(fds);
}

inline long write_some(int fd, const void *data, std::size_t size)
{
    return ::write(fd, data, size);
}

inline long read_some(int fd, void *data, std::size_t size)
{
    return ::read(fd, data, size);
}

inline std::string without_returns(std::string text)
{
    return text;
}
#endif
