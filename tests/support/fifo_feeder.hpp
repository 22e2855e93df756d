// A named pipe that a thread feeds, for the runs that read one.
#pragma once

#ifdef _WIN32
#include <string>
#include <thread>
#include <utility>
#include <windows.h>

#include "tests/support/test_platform.hpp"

// What the pipe does once its bytes are fed.
enum class after_feeding { close, hold_open };

class fifo_feeder {
  public:
    // Makes a named pipe, \\.\pipe\zavrick-test-N, and feeds it `bytes`
    // once a reader opens it; then closes it, or holds it open until the
    // feeder goes, so that the reader waits for more.
    explicit fifo_feeder(const std::string &bytes,
                         after_feeding then = after_feeding::close)
        : name_("\\\\.\\pipe\\zavrick-test-" +
                std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(++count_)),
          release_(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        pipe_ = ::CreateNamedPipeW(wide(name_).c_str(), PIPE_ACCESS_OUTBOUND,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1 << 16, 0, 0,
                                   nullptr);
        if (pipe_ == INVALID_HANDLE_VALUE)
            std::abort();
        writer_ = std::thread([this, bytes, then] {
            if (!::ConnectNamedPipe(pipe_, nullptr) &&
                ::GetLastError() != ERROR_PIPE_CONNECTED)
                return;
            for (std::size_t done = 0; done < bytes.size();) {
                DWORD written = 0;
                if (!::WriteFile(pipe_, bytes.data() + done,
                                 static_cast<DWORD>(bytes.size() - done),
                                 &written, nullptr))
                    return;
                done += written;
            }
            if (then == after_feeding::hold_open)
                ::WaitForSingleObject(release_, INFINITE);
            // The reader takes every byte, then sees the end, as when any
            // program that writes into a pipe closes it.
            ::FlushFileBuffers(pipe_);
            ::CloseHandle(std::exchange(pipe_, INVALID_HANDLE_VALUE));
        });
    }
    // Connects to the pipe itself if no run did, so that the feeder can
    // finish, then closes it.
    ~fifo_feeder()
    {
        ::SetEvent(release_);
        const HANDLE reader =
            ::CreateFileW(wide(name_).c_str(), GENERIC_READ, 0, nullptr,
                          OPEN_EXISTING, 0, nullptr);
        if (reader != INVALID_HANDLE_VALUE)
            ::CloseHandle(reader);
        writer_.join();
        if (pipe_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(pipe_);
        ::CloseHandle(release_);
    }
    fifo_feeder(const fifo_feeder &) = delete;
    fifo_feeder &operator=(const fifo_feeder &) = delete;

    // The name a run opens it by.
    const std::string &path() const { return name_; }

  private:
    static inline int count_ = 0;
    std::string name_;
    HANDLE release_;
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    std::thread writer_;
};

#else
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

    // The name a run opens it by.
    const std::string &path() const { return path_; }

  private:
    std::string path_;
    std::thread writer_;
};
#endif
