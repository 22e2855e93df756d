// Comparing tracks and other large byte strings in tests.
#pragma once

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

// Whether `actual` holds exactly the bytes of `expected`. On a difference it
// tells the lengths and the first offset that differs, rather than printing
// megabytes of both.
inline testing::AssertionResult same_bytes(const std::string &expected,
                                           const std::string &actual)
{
    if (expected == actual)
        return testing::AssertionSuccess();
    const auto diff =
        std::mismatch(expected.begin(),
                      expected.begin() + static_cast<std::ptrdiff_t>(std::min(
                                             expected.size(), actual.size())),
                      actual.begin());
    return testing::AssertionFailure()
           << "expected " << expected.size() << " bytes, got " << actual.size()
           << "; the first difference is at offset "
           << (diff.first - expected.begin());
}
