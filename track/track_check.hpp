// What a player needs of a finished track: its header, whole frames, some
// sound, and a loop point inside it. A track that fails any of these plays
// wrongly or hangs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/file.hpp"

inline constexpr std::uint32_t track_header_size = 8;

// What is wrong with a track, each as one bit of track_shape::problems.
enum track_problem : unsigned {
    no_magic = 1,      // it does not start with "MSU1"
    partial_frame = 2, // its samples end in part of a frame
    no_samples = 4,    // it has none
    loop_past_end = 8, // its loop point lies past its last frame
    short_header = 16, // it starts with "MSU1", but ends before a loop point
    past_4_gib = 32,   // longer than a player's 32-bit offset reaches
};

// The problems that make a file no track at all, which nothing more is
// measured of.
inline constexpr unsigned not_a_track = no_magic | short_header;

// Whether a track loops, or plays once (a jingle, a fanfare), as a track
// list says: then its loop point is 0, and its seam is no concern.
enum class playing { loops, once };

// Whether a track's loop point is the one given, the best within a
// quarter second of it, as a track list's LOOP "~TIME" asks, or the
// source's own, as LOOP "tags" asks.
enum class loop_choice { as_written, nearby, from_source };

struct track_shape {
    std::uint64_t frames = 0;
    std::uint32_t loop_point = 0;
    unsigned problems = 0; // track_problem bits
};

// Judges a track of `size` bytes whose first bytes, `got` of them (at
// most 8), are `head`.
track_shape judge_track(const unsigned char *head, std::size_t got,
                        std::uint64_t size);

// Reads the head of the regular file `in`, whose facts give its size, and
// judges it; a failed read is the error.
result<track_shape> check_track_file(const source &in);
