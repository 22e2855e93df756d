// A named pipe that a thread feeds, for the runs that read one.
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tests/support/byte_pipes.hpp"

class fifo_feeder {
  public:
    // Makes a named pipe at `path` and feeds it `bytes` once a reader opens
    // it.
    fifo_feeder(std::string path, const std::string &bytes)
        : path_(std::move(path))
    {
        if (::mkfifo(path_.c_str(), 0600) != 0)
            std::abort();
        writer_ = std::thread([this, bytes] {
            const int fd = ::open(path_.c_str(), O_WRONLY);
            for (std::size_t done = 0; fd >= 0 && done < bytes.size();) {
                const ssize_t n =
                    ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
    }
    // Takes what no run read, so that the feeder can finish even when no
    // run opened the pipe, then removes it.
    ~fifo_feeder()
    {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        ::fcntl(fd, F_SETFL, 0);
        read_rest(fd);
        writer_.join();
        ::close(fd);
        ::unlink(path_.c_str());
    }
    fifo_feeder(const fifo_feeder &) = delete;
    fifo_feeder &operator=(const fifo_feeder &) = delete;

  private:
    std::string path_;
    std::thread writer_;
};
#endif
