// The loop point goes before the samples, so an intro's length must be
// known before its track is written: an intro whose length is not known
// where it is (a stream) is copied to a file, where it is.
#pragma once

#include "io/file.hpp"
#include "wav/samples.hpp"

// An input moved into a file of its own.
struct spooled_input {
    unique_fd fd;
    source in;
    sample_plan plan;
};

// Copies `in`, standing at its first sample byte, to its end into an
// unnamed temporary file in `folder` (io/file.hpp says how unnamed), and
// plans its samples there anew from `plan`'s declared size. The file's
// messages name it by `folder`. Returns the first failure.
result<spooled_input> spool_to_file(const source &in, const sample_plan &plan,
                                    const char *folder);
