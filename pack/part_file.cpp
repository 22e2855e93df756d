#include "pack/part_file.hpp"

#include <atomic>
#include <cerrno>
#include <utility>

#include "check/names.hpp"
#include "io/paths.hpp"
#include "pack/cleanup.hpp"

namespace {

// The longest name that a folder takes, in bytes, on the systems the pack
// runs on.
constexpr std::size_t longest_name = 255;

// The first bytes of `name`, at most `most`, cut before a character, so
// that a hidden name fits where its track's own name does.
std::string name_within(std::string name, std::size_t most)
{
    if (name.size() <= most)
        return name;
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    name.resize(cut);
    return name;
}

} // namespace

result<part_file, io_error> part_file::make_beside(const std::string &track)
{
    static std::atomic<unsigned> made_so_far{0};
    const auto slash =
        track.find_last_of(backslash_separates_folders ? "/\\" : "/");
    const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    for (;;) {
        const std::string part = ".part" + std::to_string(made_so_far++);
        std::string path =
            track.substr(0, name_at) + "." +
            name_within(track.substr(name_at), longest_name - 1 - part.size()) +
            part;
        const auto held = hold_cleanup();
        auto created = create_new_file(path.c_str());
        if (!created && created.error().errno_value == EEXIST)
            continue;
        if (!created)
            return io_error{io_error::writing, track.c_str(),
                            created.error().errno_value};
        add_temporary_file(path);
        // Locked while it lives, so that another run can tell a part file
        // that a stopped run left from one being written.
        std::ignore = lock_for_writing(
            sink{created.value().get(), path.c_str(), file_kind::regular});
        return part_file(std::move(path), std::move(created.value()));
    }
}

void part_file::remove_leftovers(const std::string &pack_base)
{
    const std::string folder(folder_of(pack_base));
    const std::string_view base =
        std::string_view(pack_base).substr(folder.size());
    auto names = names_in_folder(folder.empty() ? "." : folder);
    if (!names)
        return;
    for (const std::string &name : names.value()) {
        if (!is_part_file_of(base, name))
            continue;
        const std::string path = in_folder(folder, name);
        auto opened = open_for_reading(path.c_str());
        if (!opened)
            continue;
        // A running part file holds a writer's lock, which refuses this.
        if (takes_a_readers_lock(opened.value().get()))
            remove_name(path.c_str());
    }
}

part_file::part_file(std::string path, unique_fd fd)
    : path_(std::move(path)), fd_(std::move(fd))
{
}

part_file::part_file(part_file &&other) noexcept
    : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_))
{
}

part_file::~part_file()
{
    if (path_.empty())
        return;
    fd_ = unique_fd();
    // A file's blocks may take long to free: the others go on meanwhile.
    remove_name(path_.c_str());
    const auto held = hold_cleanup();
    remove_temporary_file(path_);
}

outcome part_file::put_in_place(const std::string &track)
{
    const sink out{fd_.get(), track.c_str(), file_kind::regular};
    if (const auto flushed = flush_to_disk(out); !flushed)
        return flushed;
    if (const auto closed =
            close_output(std::move(fd_), track.c_str(), file_kind::regular,
                         signal_guard::none);
        !closed)
        return closed;
    const auto held = hold_cleanup();
    if (const auto replaced = replace_file(path_.c_str(), track.c_str());
        !replaced)
        return replaced;
    remove_temporary_file(path_);
    path_.clear();
    return {};
}
