// The files that the run reads, owned in one place from their opening to
// the end of the run: every -i file (the last is the intro, whose samples
// go first) and the main input. It also knows the inputs that the command
// line names but the run never opened, so that no output is ever one of
// them, and it holds the one rule that tells whether a file is an input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "cli/bounded_list.hpp"
#include "cli/command_line.hpp"
#include "cli/texts.hpp"
#include "io/file.hpp"
#include "io/loop_device.hpp"
#include "wav/samples.hpp"

// An input as the judge knows it: the name its messages use, its identity,
// if it has one, and the descriptor it was opened at, if it was, for what
// it holds to be read. One whose identity could not be taken may be any
// file.
struct input_identity {
    const char *name = nullptr;
    std::optional<file_id> id{};
    bool unknown = false;
    int fd = -1;
};

// How much of an output and an input to compare, where they may be one
// file that two views show under two identities: both regular files that
// are not empty. The smaller size is compared, for a view may show the
// size it cached before the file was rewritten (bindfs and mergerfs keep
// a file's attributes for a second). Nothing where they are told apart
// unread. Pure.
std::optional<std::uint64_t> bytes_to_compare(const file_id &output,
                                              const file_id &input);

// The first of `inputs` that the file with identity `output` is, or null.
// The one rule for "is this output an input": same_file(), where both have
// an identity, or a loop device and the image behind it
// (one_holds_the_other()), and any file for an input whose identity is
// unknown; then, for each input that bytes_to_compare() finds, the same
// content, as `same_ends(input, size)` tells it.
template <typename ends_compared>
const char *input_that_is(const std::optional<file_id> &output,
                          std::span<const input_identity> inputs,
                          ends_compared same_ends)
{
    for (const input_identity &in : inputs) {
        if (in.unknown || (output && in.id &&
                           (same_file(*in.id, *output) ||
                            one_holds_the_other(*in.id, *output))))
            return in.name;
    }
    for (const input_identity &in : inputs) {
        if (!output || !in.id)
            continue;
        if (const auto size = bytes_to_compare(*output, *in.id);
            size && same_ends(in, *size))
            return in.name;
    }
    return nullptr;
}

// As above, for an output whose content can't be read: by identity alone.
const char *input_that_is(const std::optional<file_id> &output,
                          std::span<const input_identity> inputs);

// Whether the first `size` bytes of the file at `fd` are those of `input`,
// as same_ends() compares them; an input that the run has not
// opened is opened by its name for it.
bool holds_the_same(int fd, const input_identity &input, std::uint64_t size);

// Standard output, examined once, and the input that it is, if it is a
// file or a disk that one of the inputs is; else null.
struct standard_output {
    file_facts facts;
    const char *input;
};

class input_set {
  public:
    // Room for every input that `line` names, which must outlive the set;
    // has_room() tells whether it could be had.
    explicit input_set(const command_line &line);
    input_set(const input_set &) = delete;
    input_set &operator=(const input_set &) = delete;

    bool has_room() const { return owned_.has_room() && every_.has_room(); }

    // Opens the file of the next -i, in the order of the options, and
    // takes its facts, once for the whole run. Each stays open to the end,
    // so that what it holds can still be compared with an output. A
    // folder, which has no header to read, is reported as the intro not
    // taken, as its failed reads are where it can be opened.
    result<void, complaint> open_next_intro();

    // Opens the main input, the one word after the options: standard input
    // for one that begins with "-", after the notice that says so.
    result<void, complaint> open_main_input();

    // The intro, the last -i, if there is one; and the main input, once it
    // is opened.
    const source *intro() const;
    const source &main_input() const { return main_; }

    // Waits until every input the run opened is ready to be read: a named
    // pipe may wait long for its writer.
    outcome ready_for_reading() const;

    // Every input that the command line names, once: those the run opened
    // by their descriptors, the rest by their names, taken now (standard
    // input whose identity can't be taken may be any file). With no room
    // for them, one input that may be any file.
    std::span<const input_identity> every_one();

    // The input that the command line names which the file with identity
    // `id` is, judged by names alone before anything is opened, and
    // standard input by what it is; null if none is.
    const char *named_one_that_is(const std::optional<file_id> &id) const;

    // Standard output, examined, and the input it is: a failed examination
    // is the error.
    result<standard_output> on_standard_output();

  private:
    input_set(const command_line &line, std::size_t named);
    result<source, complaint> open(std::size_t which,
                                   complaint::kind_type not_taken);

    const command_line &line_;
    // Each input that the command line names, in its order: every -i, then
    // the words after the options; and the descriptors of those opened, at
    // the same places.
    bounded_list<input_identity> every_;
    bounded_list<unique_fd> owned_;
    std::size_t intros_opened_ = 0;
    source intro_{-1, nullptr, source::named};
    source main_{-1, nullptr, source::named};
    bool listed_ = false;
};

// The loop point of the track, from `loop_point`, which counts sample
// frames from the first frame of the main input: the intro's frames, as
// `intro` plans them, come before it. The sum wraps, as the track's field
// does.
std::int32_t loop_point_of_track(std::int32_t loop_point,
                                 const sample_plan *intro);
