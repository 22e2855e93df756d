// The few calls the tests make that differ between POSIX and Windows.
#pragma once

#include <cstddef>
#include <fcntl.h>
#include <string>

#ifdef _WIN32
#include <io.h>

// A pipe whose ends no child process inherits; 0 on success.
inline int make_pipe(int fds[2])
{
    return ::_pipe(fds, 1 << 16, _O_BINARY | _O_NOINHERIT);
}

// One write or read on a descriptor, as the system's own call makes it.
inline long write_fd(int fd, const void *data, std::size_t size)
{
    return ::_write(fd, data, static_cast<unsigned>(size));
}

inline long read_fd(int fd, void *data, std::size_t size)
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

// A pipe whose ends no child process inherits; 0 on success.
inline int make_pipe(int fds[2])
{
    return ::pipe2(fds, O_CLOEXEC);
}

// One write or read on a descriptor, as the system's own call makes it.
inline long write_fd(int fd, const void *data, std::size_t size)
{
    return ::write(fd, data, size);
}

inline long read_fd(int fd, void *data, std::size_t size)
{
    return ::read(fd, data, size);
}

inline std::string without_returns(std::string text)
{
    return text;
}
#endif
