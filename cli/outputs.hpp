// The files that -o names, owned in one place from their opening to the
// end of the run. Each is created when its option is read, but emptied
// only once the run knows that it is none of the inputs; the last one gets
// the track, guarded against signals until it is closed.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "cli/bounded_list.hpp"
#include "cli/inputs.hpp"
#include "cli/texts.hpp"
#include "io/file.hpp"

class output_set {
  public:
    // Room for `most` files; has_room() tells whether it could be had.
    explicit output_set(std::size_t most) : files_(most) {}
    output_set(const output_set &) = delete;
    output_set &operator=(const output_set &) = delete;
    ~output_set();

    bool has_room() const { return files_.has_room(); }

    // Opens the file of an -o, creating it if need be, takes its facts and
    // the lock that says this run writes it, but leaves what it holds. It
    // gets the track, unless a later -o does. A file that another run
    // holds is left alone.
    result<void, complaint> open(const char *path);

    // Judges every file against `inputs`, once: a file that is an input is
    // never emptied or written. Returns the first input that one of them
    // is, or null; called again, it returns the same.
    const char *mark_inputs(std::span<const input_identity> inputs);
    bool judged() const { return judged_; }

    // Empties every regular file that is no input, all of them even when
    // one can't be emptied; returns the first failure.
    outcome empty_all_but_inputs();

    // Whether the track goes to the file of an -o rather than to standard
    // output, and where.
    bool hold_track() const { return !files_.empty(); }
    sink track() const;
    // Where the track's file, a regular one, is written from: emptied and
    // never written, it starts empty at 0. Nothing for another kind.
    std::optional<write_start> track_start() const;

    // From here until close_track(), a signal that ends the run empties the
    // track's file first.
    void guard_track();

    // Closes the track's file, still guarded while the system closes it: a
    // file system may take long over it, or report a write that failed
    // late, and the track is whole only once the close has returned. A
    // close that fails empties it.
    outcome close_track();

  private:
    struct file {
        unique_fd fd{};
        const char *name = nullptr;
        file_facts facts = unexamined;
        // The input it is, if it is one.
        const char *input = nullptr;
    };
    bounded_list<file> files_;
    const char *first_input_ = nullptr;
    bool judged_ = false;
    bool guarded_ = false;
};
