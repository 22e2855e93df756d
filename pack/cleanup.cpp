/*
 * Keeps the process-wide record of running children, temporary files and the progress line, which
 * clean_up_for_interruption() works through. The add, remove and show functions don't lock for
 * themselves: the caller holds hold_cleanup()'s lock around them.
 */
#include "pack/cleanup.hpp"

#include <algorithm>
#include <vector>

#include "check/texts.hpp"
#include "io/file.hpp"
#include "io/report.hpp"

namespace {

struct cleanup_list {
    std::mutex lock;
    std::vector<process_id> children;
    std::vector<std::string> files;
    std::string progress_clear{};
};

cleanup_list &list()
{
    static cleanup_list the_list;
    return the_list;
}

template <typename T> void erase_one(std::vector<T> &from, const T &value)
{
    // Takes out the first match only, so a value listed twice needs two removals; one that isn't
    // listed changes nothing.
    const auto found = std::find(from.begin(), from.end(), value);
    if (found != from.end())
        from.erase(found);
}

} // namespace

std::unique_lock<std::mutex> hold_cleanup()
{
    return std::unique_lock(list().lock);
}

void add_child(process_id id)
{
    list().children.push_back(id);
}

void remove_child(process_id id)
{
    erase_one(list().children, id);
}

void add_temporary_file(const std::string &path)
{
    list().files.push_back(path);
}

void remove_temporary_file(const std::string &path)
{
    erase_one(list().files, path);
}

void show_progress_line(std::string clear)
{
    list().progress_clear = std::move(clear);
}

void clean_up_for_interruption()
{
    // Takes the lock itself, so the calling thread must not hold it already: std::mutex isn't
    // recursive. With no unlock, later hold_cleanup() calls block for good.
    list().lock.lock();
    for (const process_id child : list().children)
        end_process(child);
    for (const std::string &file : list().files)
        remove_name(file.c_str());
    if (!list().progress_clear.empty()) {
        write_message(list().progress_clear.data(),
                      list().progress_clear.size());
        report(pack_prefix, "stopped: the tracks made so far are in place, "
                            "and the others as they were");
    }
}
