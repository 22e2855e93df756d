// A decoder's run for one input of a track: ffmpeg started on it, its
// output read, and its ending judged.
#pragma once

#include <optional>
#include <string>

#include "pack/child.hpp"
#include "pack/decoder_words.hpp"
#include "pack/make_track.hpp"
#include "wav/samples.hpp"

// A decoder's run: its child, the file its words go to, and its output,
// named by the path it decodes, which the caller keeps.
struct decode {
    track_input input;
    unique_fd words;
    std::optional<child> process;
    source out{-1, nullptr, source::named};
};

result<decode, track_failure> start_decoder(const pack_setup &setup,
                                            track_input input,
                                            const std::string &path,
                                            decoded_as as = decoded_as::wave);

// Ends the decoder of `run`, once its output is read to the end: its
// failure, or a warning where its `decoded_frames`, where they count, fell
// short of what its input declares.
result<std::optional<short_decode>, track_failure>
finish_decoder(decode &run, std::optional<std::uint64_t> decoded_frames);

// The header of a decoder's output, checked and planned.
result<sample_plan, track_failure> plan_decoded(decode &run);

// A decoder's failure explains best an output that it cut short, or one
// that is no WAVE stream: it is reported instead, where the decoder failed.
// A failed write is the track's own.
track_failure explained(decode &run, track_failure why);
