// A track's part file: hidden beside the track's place, listed for the
// cleanup while it lives, and gone when it ends, unless it was put in
// place.
#pragma once

#include <string>

#include "io/file.hpp"

class part_file {
  public:
    // Removes the part files of the pack of `pack_base` (BASE, with its
    // folder) that a stopped run left: those that no running one holds
    // locked.
    static void remove_leftovers(const std::string &pack_base);

    // A new part file beside `track`, whose name fits where the track's
    // own does; the error where none can be made.
    static result<part_file, io_error> make_beside(const std::string &track);

    part_file(part_file &&other) noexcept;
    part_file &operator=(part_file &&) = delete;
    ~part_file();

    int fd() const { return fd_.get(); }

    // Flushes the file to the disk, closes it, and renames it over `track`
    // under the cleanup's lock, which an interruption takes and keeps:
    // once it has come, no track replaces an old one.
    outcome put_in_place(const std::string &track);

  private:
    part_file(std::string path, unique_fd fd);

    std::string path_; // empty once put in place
    unique_fd fd_;
};
