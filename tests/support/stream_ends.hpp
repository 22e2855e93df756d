// What a test keeps of a stream too large to hold: its two ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

class stream_ends {
  public:
    // Keeps the first and the last `limit` bytes; with 0, everything.
    explicit stream_ends(std::size_t limit) : limit_(limit) {}

    void append(const char *bytes, std::size_t size)
    {
        size_ += size;
        if (limit_ == 0) {
            head_.append(bytes, size);
            return;
        }
        head_.append(bytes,
                     std::min(size, limit_ - std::min(limit_, head_.size())));
        const std::size_t last = std::min(size, limit_);
        tail_.append(bytes + size - last, last);
        if (tail_.size() > limit_)
            tail_.erase(0, tail_.size() - limit_);
    }

    // The first bytes, or all of them without a limit.
    const std::string &head() const { return head_; }
    // The last bytes, with a limit.
    const std::string &tail() const { return tail_; }
    unsigned long long size() const { return size_; }

  private:
    std::size_t limit_;
    std::string head_, tail_;
    unsigned long long size_ = 0;
};
