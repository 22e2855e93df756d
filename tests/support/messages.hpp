// Messages of the program that several tests expect.
#pragma once

#include <string>

inline const std::string usage =
    "Usage: zavrick [-o outfile] [-l looppoint] [-i introfile] FILE.wav\n";

inline const std::string incomplete_header =
    "zavrick: Incomplete header: input ends before byte 44\n";
