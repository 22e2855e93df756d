/*
 * Takes the identities of a pack's files once, at construction, then tells whether another path
 * leads to one of them, first by identity and then by size and matching ends. A file made after
 * construction is not known.
 */
#include "check/own_files.hpp"

own_files::own_files(const std::vector<std::string> &paths)
{
    for (const std::string &path : paths) {
        const auto id = identify(path.c_str());
        if (!id)
            continue;
        by_index_.emplace(id->index, known{path, *id});
        if (id->content && id->content->size > 0)
            by_size_.emplace(id->content->size, known{path, *id});
    }
}

std::optional<std::string> own_files::one_that_is(const std::string &path) const
{
    const auto id = identify(path.c_str());
    if (!id)
        return std::nullopt;
    // The index narrows the search; same_file() decides.
    for (auto [at, end] = by_index_.equal_range(id->index); at != end; ++at) {
        if (same_file(at->second.id, *id))
            return at->second.path;
    }
    // Empty files all hold the same bytes, so equal contents would tell nothing about them.
    if (!id->content || id->content->size == 0)
        return std::nullopt;
    const auto [first, end] = by_size_.equal_range(id->content->size);
    if (first == end)
        return std::nullopt;
    const auto opened = open_for_reading(path.c_str());
    if (!opened)
        return std::nullopt;
    for (auto at = first; at != end; ++at) {
        const auto other = open_for_reading(at->second.path.c_str());
        if (other && same_ends(opened.value().get(), other.value().get(),
                               id->content->size))
            return at->second.path;
    }
    return std::nullopt;
}
