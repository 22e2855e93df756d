// The table of what a WAVE input may hold behind its header, and which of
// those bytes are its samples, shared by the tests of the plan, of the
// writer and of the whole program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sample_case {
    const char *name;
    std::string wav;
    // The samples where the length is known before the copy (a file, and
    // an intro from a stream, which is measured in a file first), and how
    // many frames they are.
    std::string known;
    std::uint32_t frames;
    // The samples of a main input that is a stream, in whole frames too.
    std::string streamed;
};

const std::vector<sample_case> &sample_cases();

// The data size that the header of `wav` declares.
std::uint32_t declared_size(const std::string &wav);
