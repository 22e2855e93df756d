// The check run: the pack beside a ROM checked, its table or JSON object
// on standard output, and perhaps its page.
#pragma once

#include <string>
#include <vector>

#include "check/check_pack.hpp"

enum class check_output { table, json };

struct check_request {
    std::string rom;
    check_output output = check_output::table;
    std::string page{}; // where the page goes; none where empty
    unsigned workers = 1;
    // What a list names, where one is given: its tracks, and the files it
    // is read from (the list, its sources and intros), which the page must
    // not be.
    std::vector<listed_track> listed{};
    std::vector<std::string> list_files{};
};

// Checks the pack and says what it found; 0 where it has no error and all
// was written, else 1, every failure said.
int run_check(const check_request &request);
