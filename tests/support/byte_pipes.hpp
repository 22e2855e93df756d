// Small descriptor helpers shared by the tests and the fuzz targets.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/test_platform.hpp"

// A pipe that holds `bytes`, with its writing end already closed; returns
// the reading end. The bytes must fit in the pipe (64 KiB).
inline int pipe_holding(const std::string &bytes)
{
    int fds[2];
    if (bytes.size() > 65536 || make_pipe(fds) != 0 ||
        write_fd(fds[1], bytes.data(), bytes.size()) !=
            static_cast<long>(bytes.size()))
        std::abort();
    ::close(fds[1]);
    return fds[0];
}

// Everything `fd` still holds, read to its end.
inline std::string read_rest(int fd)
{
    std::string rest;
    char buffer[65536];
    long n;
    while ((n = read_fd(fd, buffer, sizeof buffer)) > 0)
        rest.append(buffer, static_cast<std::size_t>(n));
    return rest;
}
