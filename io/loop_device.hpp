// Loop devices, which show a file as a disk: loop_device_linux.cpp holds
// Linux's; loop_device_portable.cpp stands in for it on every other system,
// and in the build that makes only the calls that every POSIX system has.
#pragma once

#include <optional>

#include "io/file.hpp"

// The image file behind a loop device: the one that `id` is, or the one
// that holds the file system of the file that `id` is. Nothing where there
// is none.
std::optional<file_id> loop_image_of(const file_id &id);

// Whether one of `a` and `b` is the image file of a loop device that the
// other is, or that holds the other's file system: writing the one writes
// the other.
bool one_holds_the_other(const file_id &a, const file_id &b);
