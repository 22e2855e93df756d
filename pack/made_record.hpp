// What each track of a pack was made from, kept beside the ROM in a small
// hidden file, ".BASE.zavrick-pack", so that the next run of the same list
// makes again only the tracks whose inputs changed. A track is kept only
// while its file is still the one that was written; a record that is
// missing, unreadable or of another shape is no record, and every track
// is made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/result.hpp"
#include "pack/make_track.hpp"

struct made_entry {
    unsigned number;
    std::uint64_t inputs; // inputs_key() of what it was made from
    // The track file as written: its index, size and time.
    std::uint64_t index;
    std::uint64_t size;
    std::int64_t modified_ns;
    // What the table shows of it.
    std::uint64_t frames;
    std::uint64_t intro_frames;
    std::uint32_t loop_point;
};

// The record of the pack of `pack_base` (BASE, with its folder).
std::string record_path(const std::string &pack_base);

std::vector<made_entry> read_record(const std::string &path);

// Writes the record whole, beside its place, then puts it there.
outcome write_record(const std::string &path,
                     const std::vector<made_entry> &entries);

// A number that changes with anything that `job`'s track is made from:
// its source and intro (their names, and each file's identity, size and
// time), its line's loop point and options, the pack's loudness and
// ceiling, the decoder and this program's version.
std::uint64_t inputs_key(const pack_setup &setup, const track_job &job);

// The entry for the track at `path` as it is now, made from `inputs`;
// nothing where it can't be looked up.
std::optional<made_entry> entry_for(const std::string &path, unsigned number,
                                    std::uint64_t inputs,
                                    const track_made &made);

// The track of `job` as `earlier` made it, where its entry there still
// describes the file, made from `inputs`: kept, as the table shows it.
std::optional<track_made> kept_track(const std::vector<made_entry> &earlier,
                                     const track_job &job,
                                     std::uint64_t inputs);
