// The MSU1 track file: the bytes "MSU1", the loop point as a 32-bit
// little-endian number, then the sample bytes of the inputs, unchanged.
#pragma once

#include <cstdint>
#include <optional>

#include "io/file.hpp"
#include "wav/samples.hpp"

// One input's share of the track: the input, standing at its first sample
// byte once its header has been checked, and the plan for its samples.
struct track_part {
    source in;
    sample_plan plan;
};

// Writes the whole track to `out`, which a regular file's `start` says
// where it is written from and how long the file was then (nothing for
// any other kind): the magic and `loop_point`, then the
// samples of `intro` (when there is one) and of `main_input`, each as its
// plan says. Samples of known length are copied exactly, and an input that
// ends before them is a failed read (io_error::got_shorter). A stream whose
// plan looks behind the declared data is copied that far, and then the
// next four bytes decide, as wav/samples' after_declared_data() says: the
// rest of the input is read and dropped, or copied with them, to the end.
// A stream's last 1 to 3 bytes, which make no frame, never stay in the
// track: they are held back from anything but a regular file, and cut from
// a regular file that ends with the track.
// Stops at the first failed read or write and returns it. A regular file
// must then be as long as this track alone leaves it, counted from where
// it began (check_written()); one of another length was written by
// someone else too, and is the error io_error::changed_meanwhile.
outcome write_track(const sink &out, std::optional<write_start> start,
                    std::int32_t loop_point, const track_part *intro,
                    const track_part &main_input);
