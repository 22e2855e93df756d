// The track list read from its file, parsed, its sources and intros judged
// where the run decodes them, and every error said once, by line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pack/make_track.hpp"
#include "pack/track_list.hpp"

struct loaded_list {
    track_list list;
    // A job for each of the list's tracks, in its order, each making
    // BASE-N.pcm; empty where the sources were not judged.
    std::vector<track_job> jobs{};
    bool fine = true; // no error said
};

enum class sources_are { judged, only_named };

// Reads the list at `path` for the pack of `pack_base` (BASE, with its
// folder). Where `sources` are judged, one that can't be read, or that is
// one of the files the pack writes, is an error of its line, and so is a
// LOOP "tags" whose source holds no loop: a WAVE file's "smpl" chunk, or
// the tags that `decoder` shows of it, where there is one. Nothing, said,
// where the file can't be read as a list.
std::optional<loaded_list> load_list(const std::string &path,
                                     const std::string &pack_base,
                                     sources_are sources,
                                     const std::optional<std::string> &decoder);

// How a list and a ROM were given: as they should be, as one file, or the
// other way round (the list holds a NUL, which no text does, and the
// start of the ROM is a list without a fault).
enum class names_are { in_order, one_file, swapped };
names_are order_of(const std::string &list, const std::string &rom);

// The files the list names, each from its folder: every source and intro.
std::vector<std::string> files_named_by(const std::string &path,
                                        const track_list &list);
