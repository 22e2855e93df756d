// One decoder child, owned: started and listed for the cleanup at once,
// and ended and collected by its owner, or by its going out of scope,
// which ends it first. Whatever the child started is ended as soon as the
// child itself has ended, so that a program it left in the background
// can't hold its output open: what is in the pipe is read, and then the
// output ends.
#pragma once

#include <optional>
#include <string>
#include <thread>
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
    child(process_id id, unique_fd output);
    std::optional<process_id> id_;
    unique_fd output_;
    // Waits for the child to end, then ends what it started; joined
    // before the child is collected, while its id is still its own.
    std::thread watcher_;
};
