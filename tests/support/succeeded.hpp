// Checking the results of the program's calls in tests.
#pragma once

#include <cstring>
#include <gtest/gtest.h>

#include "io/result.hpp"

// Whether a call succeeded; if not, which read or write failed, and why.
template <typename T>
testing::AssertionResult succeeded(const result<T, io_error> &got)
{
    if (got)
        return testing::AssertionSuccess();
    const io_error &error = got.error();
    return testing::AssertionFailure()
           << (error.way == io_error::writing ? "writing " : "reading ")
           << error.name << " failed: " << std::strerror(error.errno_value);
}
