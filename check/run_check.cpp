#include "check/run_check.hpp"

#include <unistd.h>

#include "check/own_files.hpp"
#include "check/report.hpp"
#include "check/texts.hpp"
#include "io/file.hpp"
#include "io/paths.hpp"

namespace {

// Writes `text` to the file at `path`, made or emptied; false, said, when
// it can't be.
bool write_page(const std::string &path, const std::string &text)
{
    auto opened = open_for_writing(path.c_str());
    outcome written = opened ? outcome{} : outcome{opened.error()};
    if (opened) {
        const sink out{opened.value().get(), path.c_str(), file_kind::regular};
        written = empty_file(out);
        if (written)
            written = write_all(out, text.data(), text.size());
        const auto closed =
            close_output(std::move(opened.value()), path.c_str(),
                         file_kind::regular, signal_guard::none);
        if (written)
            written = closed;
    }
    if (!written)
        say(check_complaint::cannot_write, path, written.error().errno_value);
    return static_cast<bool>(written);
}

// Whether the page is a file that the check read or named, as zavrick
// judges an output to be an input: the ROM, the list, its sources and
// intros, BASE.msu and every file of the pack, which writing the page
// would destroy.
bool page_is_of_the_pack(const check_request &request, const pack_check &pack)
{
    const std::string_view folder = folder_of(request.rom);
    std::vector<std::string> read = request.list_files;
    read.push_back(request.rom);
    read.push_back(in_folder(folder, pack.base + ".msu"));
    for (const checked_track &track : pack.tracks)
        read.push_back(in_folder(folder, track.file));
    for (const pack_error &error : pack.errors) {
        if (error.kind == pack_error::misnamed)
            read.push_back(in_folder(folder, error.file));
    }
    return own_files(read).one_that_is(request.page).has_value();
}

// Whether the page is the file that standard output writes the table
// into, which the page would empty.
bool page_is_standard_output(const std::string &page)
{
    const auto out = examine(STDOUT_FILENO);
    const auto id = identify(page.c_str());
    return out && out.value().kind == file_kind::regular && out.value().id &&
           id && same_file(*id, *out.value().id);
}

} // namespace

int run_check(const check_request &request)
{
    const auto checked = check_pack(
        request.rom, request.listed, request.workers, {},
        request.page.empty() ? audio_kept::none : audio_kept::for_the_page);
    if (!checked) {
        const std::string folder(folder_of(request.rom));
        say(check_complaint::cannot_read_folder, folder.empty() ? "." : folder,
            checked.error());
        return 1;
    }
    const pack_check &pack = checked.value();
    if (!request.page.empty()) {
        if (page_is_of_the_pack(request, pack)) {
            say(check_complaint::report_is_of_the_pack, request.page);
            return 1;
        }
        if (page_is_standard_output(request.page)) {
            say(check_complaint::report_is_standard_output, request.page);
            return 1;
        }
    }
    const bool written = write_standard_output(
        request.output == check_output::json ? check_json(pack)
                                             : check_table(pack));
    const bool paged =
        request.page.empty() || write_page(request.page, check_html(pack));
    return written && paged && pack.error_count() == 0 ? 0 : 1;
}
