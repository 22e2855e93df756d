// Paths as the pack names its files: pure, on the system's own separators
// ("/", and on Windows "\" too).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/result.hpp"

// The folder part of `path`, with its last separator; "" for a bare name.
std::string_view folder_of(std::string_view path);

// The last part of `path` without its extension: "My Game (USA)" of
// "roms/My Game (USA).sfc". A name whose only point is its first
// character keeps it.
std::string_view base_name_of(std::string_view path);

// `name` in `folder` (as folder_of() gives it); an absolute `name` as it
// is, but on Windows one rooted without a drive ("\music\a.flac"), which
// goes on the drive or share of `folder`, as its own name would.
std::string in_folder(std::string_view folder, std::string_view name);

// The names of the files in `folder`, as UTF-8 on every system; the errno
// value of a folder that can't be read.
result<std::vector<std::string>, int>
names_in_folder(const std::string &folder);
