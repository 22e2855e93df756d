// The one list of what the check finds wrong: each error of a pack or a
// track and each warning of a track, with its short name for scripts and
// its words, which the table, the JSON object, the page and the maker's
// table all read. Names in the words are shown as io/report shows them.
#pragma once

#include <string>
#include <vector>

#include "check/check_pack.hpp"
#include "track/track_check.hpp"

struct problem {
    enum severity_type { error, warning };
    severity_type severity;
    const char *kind; // "no_magic", "click", …
    std::string words;
    double value = 0; // a warning's measure, as the JSON gives it
};

// A track's shape problems, in the order of their bits.
std::vector<problem> problems_of(const track_shape &shape);
// A checked track's errors (a failed read, or its shape's), then its
// warnings.
std::vector<problem> problems_of(const checked_track &track);
// An error of the pack as a whole, and a warning.
problem problem_of(const pack_error &error);
problem problem_of(const pack_warning &warning);
// A track's warning.
problem problem_of(const track_warning &warning);
