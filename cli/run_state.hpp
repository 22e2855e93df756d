// What the command line settles for one run, and the files it holds open.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

#include "io/file.hpp"
#include "io/signals.hpp"
#include "wav/samples.hpp"

// A fixed number of places, filled in order; nothing is allocated.
template <typename T, std::size_t most> class fixed_list {
  public:
    // False, and nothing added, when the list is full.
    bool push_back(T item)
    {
        if (size_ == most)
            return false;
        items_[size_++] = std::move(item);
        return true;
    }
    std::size_t size() const { return size_; }
    const T &operator[](std::size_t i) const { return items_[i]; }
    T &operator[](std::size_t i) { return items_[i]; }
    const T *begin() const { return items_.data(); }
    const T *end() const { return items_.data() + size_; }
    T *begin() { return items_.data(); }
    T *end() { return items_.data() + size_; }

  private:
    std::array<T, most> items_{};
    std::size_t size_ = 0;
};

// How many -i and -o options a run takes; each -o file stays open until
// the run knows that it is no input.
inline constexpr std::size_t most_files_of_an_option = 64;

// A file the run reads or writes, by the name its messages use and by its
// identity, taken from its descriptor once when it was opened (nothing on
// Windows for what is not a file on a disk).
struct known_file {
    const char *name = nullptr;
    std::optional<file_id> id{};
};

// An input the run reads: it owns the descriptor it opened (standard input
// is only lent) and lends out the source that the rest of the program
// reads through.
class input_file {
  public:
    input_file() = default;
    input_file(unique_fd fd, const char *name, const file_facts &facts)
        : owned_(std::move(fd)), source_{owned_.get(), name, source::named,
                                         facts}
    {
    }
    static input_file standard_input(const file_facts &facts)
    {
        input_file in;
        in.source_ =
            source{STDIN_FILENO, "stdin", source::standard_input, facts};
        return in;
    }

    explicit operator bool() const { return source_.fd >= 0; }
    const source &get() const { return source_; }

  private:
    unique_fd owned_;
    source source_{-1, nullptr, source::named};
};

// The file of an -o: created when the option is scanned, but emptied only
// once the run knows that it is none of the inputs.
struct output_file {
    unique_fd fd{};
    known_file file{};
    file_kind kind = file_kind::other;
    // The input it is, if it is one: such a file is never emptied.
    const char *input = nullptr;
};

// Where the track goes: the file of the last -o, or standard output. From
// guard() until it is closed, a signal that ends the run empties it first.
class track_output {
  public:
    track_output() = default;
    track_output(const track_output &) = delete;
    track_output &operator=(const track_output &) = delete;
    ~track_output() { stop_guarding(); }

    void set(output_file *file) { file_ = file; }
    // What standard output is, once examined, for a track that goes there.
    void set_standard_output(file_kind kind) { standard_kind_ = kind; }
    // Whether the track goes to a file that -o named.
    bool named() const { return file_ != nullptr; }
    sink get() const
    {
        return file_ ? sink{file_->fd.get(), file_->file.name, file_->kind}
                     : sink{STDOUT_FILENO, "stdout", standard_kind_};
    }
    void guard()
    {
        if (file_ && file_->kind == file_kind::regular) {
            empty_on_signal(file_->fd.get());
            guarded_ = true;
        }
    }
    // Closes the file of -o, still guarded while the system closes it,
    // through a duplicate of its descriptor: a file system may take long
    // over it, or report a write that failed late, and the track is whole
    // only once the close has returned. A close that fails empties it.
    outcome close();

  private:
    output_file *file_ = nullptr;
    file_kind standard_kind_ = file_kind::other;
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
    // Every -o file, in the order of the options; the last is the output.
    fixed_list<output_file, most_files_of_an_option> outputs{};
    track_output output{};
    // Every -i file that was opened, in the order of the options.
    fixed_list<known_file, most_files_of_an_option> intros{};
    // The input that the output is, if it is one: the run then refuses to
    // write, and no -o file that is an input is ever emptied or written.
    // Decided by find_input_as_output() alone, once `judged`.
    const char *input_as_output = nullptr;
    bool judged = false;
    // The file of the last -i, whose samples go before the main input's.
    input_file intro{};
    sample_plan intro_samples{};
    // Counts sample frames from the first frame of the main input until the
    // intro's length is added, then from the first frame of the track.
    std::int32_t loop_point = 0;
    // The index in argv of the word that names the main input.
    int operand = 0;
    // Chosen once the options are scanned: standard input or a file.
    input_file main_input{};
    known_file main_file{};
    sample_plan main_samples{};
};
