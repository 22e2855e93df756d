#include "io/file.hpp"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

#include "io/report.hpp"

unique_fd &unique_fd::operator=(unique_fd &&other) noexcept
{
    if (this != &other) {
        unique_fd old(std::exchange(fd_, other.release()));
    }
    return *this;
}

unique_fd::~unique_fd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int unique_fd::release()
{
    return std::exchange(fd_, -1);
}

read_result read_full(const source &in, void *buffer, std::size_t size)
{
    auto *bytes = static_cast<unsigned char *>(buffer);
    std::size_t count = 0;
    while (count < size) {
        const ssize_t n = ::read(in.fd, bytes + count, size - count);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {count, io_error{false, in.name, errno}};
        }
        count += static_cast<std::size_t>(n);
    }
    return {count, std::nullopt};
}

std::optional<io_error> write_all(const sink &out, const void *buffer,
                                  std::size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    while (size > 0) {
        const ssize_t n = ::write(out.fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return io_error{true, out.name, errno};
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

void report_io_error(const io_error &error)
{
    report(error.writing ? "can't write %s\n%s" : "can't read %s\n%s",
           error.name, std::strerror(error.error));
}
