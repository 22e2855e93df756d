// A fresh folder for one test, removed with everything in it afterwards,
// and whole-file helpers for the fixtures put in it.
#pragma once

#include <string>

class temp_dir {
  public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;

    const std::string &path() const { return path_; }
    // The path of `name` inside the folder.
    std::string operator/(const std::string &name) const;

  private:
    std::string path_;
};

void write_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);
