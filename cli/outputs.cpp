/*
 * Opens, judges, empties and closes the files that -o names. open() leaves their content alone;
 * mark_inputs() must come before empty_all_but_inputs(), which spares only the files marked by
 * then. The last file opened takes the track, and guard_track() and close_track() bracket the
 * writing of it.
 */
#include "cli/outputs.hpp"

#include "io/signals.hpp"

// Runs before files_ closes its descriptors, so the signal handling is not left with the number of
// a closed one.
output_set::~output_set()
{
    if (guarded_)
        empty_on_signal(-1);
}

result<void, complaint> output_set::open(const char *path)
{
    auto opened = open_for_writing(path);
    // Where the system bars a second writer of a file, this run's own
    // earlier -o of it lends a duplicate, which holds its lock already.
    bool lent = false;
    // With "-o a -o a", the second open may be refused because of the first. Identities are
    // compared, not paths, so another spelling of the same file is found too.
    if (!opened && (opened.error().reason == io_error::in_use ||
                    opened.error().reason == io_error::locked)) {
        const auto id = identify(path);
        for (const file &earlier : files_) {
            if (id && earlier.facts.id && same_file(*id, *earlier.facts.id)) {
                opened = duplicate(earlier.fd.get(), path);
                lent = true;
                break;
            }
        }
    }
    if (!opened && opened.error().reason != io_error::system_error)
        return complaint{.kind = complaint::io, .io_failure = opened.error()};
    if (!opened)
        return complaint{.kind = complaint::cannot_open, .name = path};
    const auto facts = examine(opened.value().get());
    if (!facts)
        return complaint{.kind = complaint::io,
                         .io_failure =
                             io_error{io_error::writing, path, facts.error()}};
    // A lent duplicate is not locked again, as the earlier descriptor has the lock.
    if (facts.value().kind == file_kind::regular && !lent) {
        if (const auto locked =
                lock_for_writing(sink{opened.value().get(), path});
            !locked)
            return complaint{.kind = complaint::io,
                             .io_failure = locked.error()};
    }
    files_.push_back(file{std::move(opened.value()), path, facts.value()});
    return {};
}

const char *output_set::mark_inputs(std::span<const input_identity> inputs)
{
    // The judgement is made once: a later call ignores its `inputs`.
    if (judged_)
        return first_input_;
    judged_ = true;
    for (file &out : files_) {
        out.input =
            input_that_is(out.facts.id, inputs,
                          [&](const input_identity &in, std::uint64_t size) {
                              return holds_the_same(out.fd.get(), in, size);
                          });
        // The loop goes on after the first match, since each file needs its own mark.
        if (out.input && !first_input_)
            first_input_ = out.input;
    }
    return first_input_;
}

outcome output_set::empty_all_but_inputs()
{
    outcome first{};
    for (file &out : files_) {
        // A track file already handed to close_track() has no descriptor left, and is skipped.
        if (out.input || out.facts.kind != file_kind::regular || !out.fd)
            continue;
        if (const auto emptied = empty_file(sink{out.fd.get(), out.name});
            !emptied && first)
            first = emptied;
    }
    return first;
}

sink output_set::track() const
{
    // Needs at least one file, which hold_track() tells: with none, the index would wrap.
    const file &out = files_[files_.size() - 1];
    return sink{out.fd.get(), out.name, out.facts.kind};
}

std::optional<write_start> output_set::track_start() const
{
    if (files_[files_.size() - 1].facts.kind != file_kind::regular)
        return std::nullopt;
    return write_start{0, 0};
}

void output_set::guard_track()
{
    const file &out = files_[files_.size() - 1];
    if (out.facts.kind == file_kind::regular) {
        empty_on_signal(out.fd.get());
        guarded_ = true;
    }
}

outcome output_set::close_track()
{
    file &out = files_.back();
    const signal_guard guarded =
        guarded_ ? signal_guard::until_closed : signal_guard::none;
    // Cleared once its value is taken, as close_output() now has charge of the guard and the
    // destructor must not lift it again.
    guarded_ = false;
    return close_output(std::move(out.fd), out.name, out.facts.kind, guarded);
}
