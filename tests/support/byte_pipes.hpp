// Small descriptor helpers shared by the tests and the fuzz targets.
#pragma once

#include <cstdlib>
#include <string>
#include <thread>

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

// A pipe that a thread fills with `bytes`, then closes, for more bytes than
// a pipe holds at once.
class fed_pipe {
  public:
    explicit fed_pipe(std::string bytes)
    {
        int fds[2];
        if (make_pipe(fds) != 0)
            std::abort();
        read_end_ = fds[0];
        feeder_ = std::thread([fd = fds[1], bytes = std::move(bytes)] {
            for (std::size_t done = 0; done < bytes.size();) {
                const long n =
                    write_fd(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
    }
    ~fed_pipe()
    {
        read_rest(read_end_);
        feeder_.join();
        ::close(read_end_);
    }
    fed_pipe(const fed_pipe &) = delete;
    fed_pipe &operator=(const fed_pipe &) = delete;

    int read_end() const { return read_end_; }

  private:
    int read_end_;
    std::thread feeder_;
};
