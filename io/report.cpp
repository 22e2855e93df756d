#include "io/report.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "io/file.hpp"

namespace {

constexpr char prefix[] = "zavrick: ";
constexpr char indent[] = "         ";
static_assert(sizeof prefix == sizeof indent);

constexpr std::size_t most = 8192;

// Gathers one message and writes it out whole.
class message {
  public:
    void add(const char *text, std::size_t size)
    {
        // One byte stays free for the newline that ends the message.
        size = std::min(size, sizeof text_ - 1 - length_);
        std::memcpy(text_ + length_, text, size);
        length_ += size;
    }
    void add(const char *text) { add(text, std::strlen(text)); }
    void write_line()
    {
        text_[length_++] = '\n';
        write_message(text_, length_);
    }

  private:
    char text_[most + most / 2];
    std::size_t length_ = 0;
};

} // namespace

void report(const char *format, ...)
{
    char text[most];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0)
        return;

    message out;
    out.add(prefix);
    for (const char *line = text;;) {
        const char *end = std::strchr(line, '\n');
        if (!end) {
            out.add(line);
            break;
        }
        out.add(line, static_cast<std::size_t>(end - line + 1));
        out.add(indent);
        line = end + 1;
    }
    out.write_line();
}

void note(const char *text)
{
    message out;
    out.add(text);
    out.write_line();
}

void report_io_error(const io_error &error)
{
    report(error.way == io_error::writing ? "can't write %s\n%s"
                                          : "can't read %s\n%s",
           error.name, std::strerror(error.error));
}
