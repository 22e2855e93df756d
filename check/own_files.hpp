// The files that a pack writes, BASE.msu and each BASE-N.pcm, known by
// their identity, so that no source or intro of the list is one of them:
// its track would be made from what it replaces.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "io/file.hpp"

class own_files {
  public:
    // The files at `paths` that are there now.
    explicit own_files(const std::vector<std::string> &paths);

    // The path of the one that `path` is, as zavrick judges an output to be
    // an input: the same identity (same_file()), or a regular file of the
    // same size with the same first and last 64 KiB, as a view of one shows
    // it; nothing where it is none of them.
    std::optional<std::string> one_that_is(const std::string &path) const;

  private:
    struct known {
        std::string path;
        file_id id;
    };
    // By index, which every identity that same_file() pairs shares; and by
    // size, for the comparison of contents.
    std::unordered_multimap<std::uint64_t, known> by_index_;
    std::unordered_multimap<std::uint64_t, known> by_size_;
};
