// What the fuzz targets share: a check that stops the fuzzer, and the
// capture of the program's messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "cli/texts.hpp"

// Ends the run, and so makes the fuzzer keep the input, when a property
// does not hold.
inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Collects what the program prints on standard error during one call, in
// memory. Only the standard error stream is replaced, not descriptor 2, so
// that the sanitizers' and the fuzzer's own reports still reach the screen.
class captured_messages {
  public:
    captured_messages() : saved_(stderr)
    {
        stderr = open_memstream(&text_, &size_);
        if (!stderr)
            std::abort();
    }
    ~captured_messages() { finish(); }
    captured_messages(const captured_messages &) = delete;
    captured_messages &operator=(const captured_messages &) = delete;

    // Ends the capture and returns what was printed.
    std::string finish()
    {
        if (saved_) {
            std::fclose(stderr);
            stderr = saved_;
            saved_ = nullptr;
            result_.assign(text_, size_);
            std::free(text_);
        }
        return result_;
    }

  private:
    std::FILE *saved_;
    char *text_ = nullptr;
    std::size_t size_ = 0;
    std::string result_;
};

// The fuzzer's input as bytes, or nothing when it is larger than a pipe
// holds, since the targets feed it through one.
inline std::optional<std::string> input_bytes(const std::uint8_t *data,
                                              std::size_t size)
{
    if (size > 60000)
        return std::nullopt;
    return std::string(reinterpret_cast<const char *>(data), size);
}

inline bool is_notice(const std::string &line)
{
    for (const notice which : every_notice) {
        if (line == text_of(which))
            return true;
    }
    return false;
}

// The number of messages, counting the lines that begin with the prefix;
// aborts when a line is neither such a message, nor its indented second
// line, nor one of the notices that carry no prefix.
inline int count_messages(const std::string &text)
{
    int messages = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            std::abort(); // every message ends with a newline
        const std::string line = text.substr(start, end - start);
        if (line.rfind("zavrick: ", 0) == 0)
            ++messages;
        else if (line.rfind("         ", 0) != 0 && !is_notice(line))
            std::abort();
        start = end + 1;
    }
    return messages;
}
