// The names of a pack's files, as a player looks for them: which of a
// folder's names are the pack's tracks, which look meant for it, and
// whether the folder tells names apart by case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// How a file of the ROM's folder is named, for the pack of `base`.
struct pack_name {
    enum kind_type {
        track,    // BASE-N.pcm: track `number`
        misnamed, // meant for the pack, it seems; `should_be` is its name
        leftover, // .BASE-N.pcm.partK: a part file left by a stopped run
        other,    // none of the pack's
    };
    kind_type kind = other;
    unsigned number = 0;
    std::string should_be{};
    // A misnamed track's own base name: "other" of other-3.pcm.
    std::string base{};
};

// Judges the name `name` of a file beside the ROM, where `case_matters`
// says whether the folder tells "A" from "a". Misnamed are: a number with
// leading zeros (BASE-01.pcm), another separator (BASE_1.pcm, BASE 1.pcm,
// BASE1.pcm), another case of BASE or of ".pcm" where case matters,
// another base name (OTHER-1.pcm), and another case of BASE.msu; a .pcm
// file with no number is none of the pack's. Pure.
pack_name judge_name(std::string_view base, std::string_view name,
                     bool case_matters);

// Whether `name` is that of a part file of the pack of `base`, as the make
// run writes a track before it renames it (".BASE-N.pcm.partK").
bool is_part_file_of(std::string_view base, std::string_view name);

// Whether `a` and `b` are one name but for the case of ASCII letters.
bool same_but_case(std::string_view a, std::string_view b);

// Whether the folder of `path`, an existing file, whose names are
// `names`, tells names apart by case: the same name in another case finds
// no file, or another entry of the folder. Inode numbers can't tell: a FAT
// folder through FUSE shows each spelling of one entry under its own.
bool case_matters_beside(const std::string &path,
                         const std::vector<std::string> &names);
