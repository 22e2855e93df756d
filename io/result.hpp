// How every call that can fail says so: a result holds either the value or
// the reason for the failure, never both, so that no caller has to guess
// whether an empty value means "failed" or "nothing".
#pragma once

#include <optional>
#include <utility>

// A failed read or write: which way, which stream (by the name its
// messages use), and why: the system's errno value, an input that ended
// before the length measured for it, an output that another process holds
// locked for writing or for reading, or has open where the system lets no
// one else write it meanwhile (Windows), or an output whose size shows that
// someone else wrote it too.
struct io_error {
    enum direction { reading, writing };
    enum reason_type {
        system_error,
        got_shorter,
        locked,
        locked_for_reading,
        in_use,
        changed_meanwhile
    };
    direction way;
    const char *name;
    int errno_value = 0; // of a system_error
    reason_type reason = system_error;
};

template <typename T, typename E = io_error> class result {
  public:
    result(T value) : value_(std::move(value)) {}
    result(E error) : error_(error) {}

    explicit operator bool() const { return !error_; }
    // The value, of a result that succeeded.
    const T &value() const { return *value_; }
    T &value() { return *value_; }
    // The reason, of a result that failed.
    const E &error() const { return *error_; }

  private:
    std::optional<T> value_;
    std::optional<E> error_;
};

// The outcome of a call that has nothing to give back but success: it
// holds nothing, or the reason it failed.
template <typename E> class result<void, E> {
  public:
    result() = default;
    result(E error) : error_(error) {}

    explicit operator bool() const { return !error_; }
    const E &error() const { return *error_; }

  private:
    std::optional<E> error_;
};

using outcome = result<void>;
