// One decoder child, owned: started and listed for the cleanup at once,
// and ended and collected by its owner, or by its going out of scope,
// which ends it first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pack/process.hpp"

class child {
  public:
    // Starts `program` as start_process() does.
    static result<child, start_failure>
    start(const std::string &program, const std::vector<std::string> &arguments,
          int error_fd);

    child(child &&other) noexcept;
    child &operator=(child &&) = delete;
    child(const child &) = delete;
    ~child();

    // What the child writes.
    unique_fd &output() { return output_; }
    // Closes its output, waits for it to end, and says how it ended.
    process_ending finish();

  private:
    child(process_id id, unique_fd output) : id_(id), output_(std::move(output))
    {
    }
    std::optional<process_id> id_;
    unique_fd output_;
};
