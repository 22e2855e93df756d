// Descriptors and the few system calls every part of the program reads and
// writes through.
#pragma once

#include <cstddef>
#include <optional>

// Owns an open file descriptor and closes it when it goes out of scope.
class unique_fd {
  public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(unique_fd &&other) noexcept : fd_(other.release()) {}
    unique_fd &operator=(unique_fd &&other) noexcept;
    unique_fd(const unique_fd &) = delete;
    unique_fd &operator=(const unique_fd &) = delete;
    ~unique_fd();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();

  private:
    int fd_ = -1;
};

// An input as the program reads it: a descriptor, the name its messages use
// (the path, or "stdin"), and whether it is the process's standard input,
// which is only ever read, never sought.
struct source {
    int fd;
    const char *name;
    bool is_stdin;
};

// An output: a descriptor and the name its messages use (the path, or
// "stdout").
struct sink {
    int fd;
    const char *name;
};

// A failed read or write: which stream, and the errno value it failed with.
struct io_error {
    bool writing;
    const char *name;
    int error;
};

// Reads until `size` bytes have arrived or the input ends, retrying
// interrupted and short reads. Returns the number of bytes read, which is
// less than `size` only at the end of the input, or an io_error.
struct read_result {
    std::size_t count;
    std::optional<io_error> error;
};
read_result read_full(const source &in, void *buffer, std::size_t size);

// Writes all `size` bytes, retrying interrupted and short writes.
std::optional<io_error> write_all(const sink &out, const void *buffer,
                                  std::size_t size);

// Prints the two lines of a failed read or write: "can't read NAME" or
// "can't write NAME", then the system's reason.
void report_io_error(const io_error &error);
