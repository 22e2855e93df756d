#include "io/paths.hpp"

#include <filesystem>
#include <system_error>

#include "io/file.hpp"

namespace {

bool is_separator(char c)
{
    return c == '/' || (c == '\\' && backslash_separates_folders);
}

bool is_absolute(std::string_view name)
{
    if (!name.empty() && is_separator(name[0]))
        return true;
    // A drive letter, "C:".
    return backslash_separates_folders && name.size() >= 2 && name[1] == ':';
}

// On Windows, a name rooted without a drive ("\music\a.flac", but not
// "\\server\share"), which is on the drive of whatever it is read
// from.
bool rooted_without_drive(std::string_view name)
{
    return backslash_separates_folders && !name.empty() &&
           is_separator(name[0]) && (name.size() < 2 || !is_separator(name[1]));
}

// The drive or share that `folder` is on, where it names one: "D:" of
// "D:\lists\", "\\?\D:" of "\\?\D:\lists\", "\\nas\music" of
// "\\nas\music\lists\"; "" for a folder on the current drive.
std::string_view root_of(std::string_view folder)
{
    if (folder.size() >= 2 && folder[1] == ':')
        return folder.substr(0, 2);
    if (folder.size() < 3 || !is_separator(folder[0]) ||
        !is_separator(folder[1]))
        return {};
    if ((folder[2] == '?' || folder[2] == '.') && folder.size() >= 4 &&
        is_separator(folder[3]))
        return folder.size() >= 6 && folder[5] == ':' ? folder.substr(0, 6)
                                                      : std::string_view{};
    // \\server\share: the second separator after the first two ends it.
    std::size_t end = 2;
    for (int parts = 0; end < folder.size(); ++end) {
        if (is_separator(folder[end]) && ++parts == 2)
            break;
    }
    return folder.substr(0, end);
}

} // namespace

std::string_view folder_of(std::string_view path)
{
    std::size_t end = path.size();
    while (end > 0 && !is_separator(path[end - 1]))
        --end;
    if (end == 0 && backslash_separates_folders && path.size() >= 2 &&
        path[1] == ':')
        end = 2;
    return path.substr(0, end);
}

std::string_view base_name_of(std::string_view path)
{
    std::string_view name = path.substr(folder_of(path).size());
    const auto point = name.rfind('.');
    if (point != std::string_view::npos && point > 0)
        name = name.substr(0, point);
    return name;
}

std::string in_folder(std::string_view folder, std::string_view name)
{
    if (rooted_without_drive(name))
        return std::string(root_of(folder)) + std::string(name);
    if (is_absolute(name))
        return std::string(name);
    std::string path(folder);
    path += name;
    return path;
}

result<std::vector<std::string>, int> names_in_folder(const std::string &folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path(std::u8string(folder.begin(), folder.end()));
    std::vector<std::string> names;
    for (fs::directory_iterator it(path, error), end; !error && it != end;
         it.increment(error)) {
        const std::u8string name = it->path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    if (error)
        return error.default_error_condition().value();
    return names;
}
