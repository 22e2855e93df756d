// What the command line settles for one run, and the files it holds open.
#pragma once

#include <cstdint>
#include <unistd.h>

#include "io/file.hpp"
#include "io/signals.hpp"
#include "wav/samples.hpp"

// An input the run reads: it owns the descriptor it opened (standard input
// is only lent) and lends out the source that the rest of the program
// reads through.
class input_file {
  public:
    input_file() = default;
    input_file(unique_fd fd, const char *name)
        : owned_(std::move(fd)), source_{owned_.get(), name, source::named}
    {
    }
    static input_file standard_input()
    {
        input_file in;
        in.source_ = source{STDIN_FILENO, "stdin", source::standard_input};
        return in;
    }

    explicit operator bool() const { return source_.fd >= 0; }
    const source &get() const { return source_; }

  private:
    unique_fd owned_;
    source source_{-1, nullptr, source::named};
};

// Where the track goes: standard output, or the file of the last -o.
class output_file {
  public:
    output_file() = default;
    output_file(unique_fd fd, const char *name, const char *same_as_input)
        : file_(std::move(fd)), name_(name), same_as_input_(same_as_input)
    {
    }
    output_file(const output_file &) = delete;
    output_file &operator=(output_file &&other) noexcept
    {
        stop_guarding();
        file_ = std::move(other.file_);
        name_ = other.name_;
        same_as_input_ = other.same_as_input_;
        return *this;
    }
    ~output_file() { stop_guarding(); }

    sink get() const { return {file_ ? file_.get() : STDOUT_FILENO, name_}; }
    // Whether the track goes to a file that -o named.
    bool named() const { return static_cast<bool>(file_); }
    // The input that the file of -o is, if it is one: that file is never
    // emptied or written.
    const char *same_as_input() const { return same_as_input_; }

    // From now until the file is closed, a signal that ends the run empties
    // it first.
    void guard()
    {
        empty_on_signal(file_.get());
        guarded_ = true;
    }
    // Hands the descriptor over to be closed by the caller, who can see
    // whether the close failed.
    int release()
    {
        stop_guarding();
        return file_.release();
    }

  private:
    unique_fd file_;
    const char *name_ = "stdout";
    const char *same_as_input_ = nullptr;
    bool guarded_ = false;

    void stop_guarding()
    {
        if (guarded_)
            empty_on_signal(-1);
        guarded_ = false;
    }
};

struct run_state {
    int argc;
    const char *const *argv;
    output_file output{};
    // The first input that the file of any -o is: the run refuses to write.
    const char *input_as_output = nullptr;
    // The file of the last -i, whose samples go before the main input's.
    input_file intro{};
    sample_extent intro_samples{};
    // Counts sample frames from the first frame of the main input until the
    // intro's length is added, then from the first frame of the track.
    std::int32_t loop_point = 0;
    // The index in argv of the word that names the main input.
    int operand = 0;
    // Chosen once the options are scanned: standard input or a file.
    input_file main_input{};
    sample_extent main_samples{};
};
