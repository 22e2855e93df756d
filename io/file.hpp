// Descriptors and the few system calls every part of the program reads and
// writes through.
#pragma once

#include <cstddef>
#include <cstdint>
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

struct read_result {
    std::size_t count;
    std::optional<io_error> error;
};

// One read of at most `size` bytes, retried when interrupted. Returns the
// number of bytes read, 0 at the end of the input, or an io_error.
read_result read_some(const source &in, void *buffer, std::size_t size);

// Reads until `size` bytes have arrived or the input ends, retrying
// interrupted and short reads. Returns the number of bytes read, which is
// less than `size` only at the end of the input, or an io_error.
read_result read_full(const source &in, void *buffer, std::size_t size);

// Writes all `size` bytes, retrying interrupted and short writes.
std::optional<io_error> write_all(const sink &out, const void *buffer,
                                  std::size_t size);

// Opens `path` in binary mode for reading.
unique_fd open_for_reading(const char *path);

// Opens `path` in binary mode for writing, creating it if need be, but
// leaving what it holds: emptying it is the caller's decision.
unique_fd open_for_writing(const char *path);

// What a descriptor refers to, as far as copying it matters.
enum class file_kind { regular, pipe, other };
struct file_facts {
    file_kind kind;
    std::uint64_t size;   // of a regular file
    std::uint64_t device; // with `index`, tells one file from another
    std::uint64_t index;
};
std::optional<file_facts> examine(int fd);

// Whether both descriptors refer to the same file (links included).
bool same_file(int a, int b);

// Cuts the regular file at `fd` to nothing, retrying when interrupted.
// Returns the errno value on failure.
std::optional<int> empty_file(int fd);

// Switches `fd` to binary mode where the system has a text mode.
void set_binary_mode(int fd);

// Prints the two lines of a failed read or write: "can't read NAME" or
// "can't write NAME", then the system's reason.
void report_io_error(const io_error &error);
