// How a test names the case that failed.
#pragma once

#include <string>

// The command line as a shell would show it, "zavrick 'a' 'b'", for the
// arguments after the program's name: a whole line, whatever its length,
// so that every row of a table can say which it is.
template <typename words> std::string describe(const words &args)
{
    std::string line = "zavrick";
    for (const auto &arg : args)
        line += std::string(" '") + arg + "'";
    return line;
}
