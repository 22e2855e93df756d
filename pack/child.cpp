/*
 * Runs one child process from start to collection: start() lists it under the cleanup lock, a
 * watcher thread calls end_process() once it has ended, and finish() joins that thread, unlists
 * the id and collects it.
 */
#include "pack/child.hpp"

#include <system_error>

#include "pack/cleanup.hpp"

result<child, start_failure>
child::start(const std::string &program,
             const std::vector<std::string> &arguments, int error_fd)
{
    const auto held = hold_cleanup();
    auto started = start_process(program, arguments, error_fd);
    if (!started)
        return started.error();
    add_child(started.value().id);
    return child(started.value().id, std::move(started.value().output));
}

child::child(process_id id, unique_fd output)
    : id_(id), output_(std::move(output))
{
    try {
        watcher_ = std::thread([id] {
            wait_until_ended(id);
            end_process(id);
        });
    } catch (const std::system_error &) {
        // With no thread to spare, a program left behind may hold the
        // output open until it ends by itself.
    }
}

child::child(child &&other) noexcept
    : id_(other.id_), output_(std::move(other.output_)),
      watcher_(std::move(other.watcher_))
{
    // Moving an optional leaves the old one set, and its destructor would then end a child it no
    // longer owns.
    other.id_.reset();
}

child::~child()
{
    if (!id_)
        return;
    end_process(*id_);
    finish();
}

process_ending child::finish()
{
    // Closed before the wait, since a child blocked on a full pipe would otherwise never end.
    // finish() may run only once, while `id_` is set.
    output_ = unique_fd();
    const process_id id = *id_;
    wait_until_ended(id);
    if (watcher_.joinable())
        watcher_.join();
    {
        // Unlisted before collect() lets the system reuse the id, or an interruption could end a
        // stranger.
        const auto held = hold_cleanup();
        remove_child(id);
    }
    id_.reset();
    return collect(id);
}
