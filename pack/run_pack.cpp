#include "pack/run_pack.hpp"

#include "check/run_check.hpp"
#include "check/texts.hpp"
#include "io/paths.hpp"
#include "pack/command_line.hpp"
#include "pack/help.hpp"
#include "pack/load_list.hpp"
#include "pack/make_pack.hpp"
#include "pack/texts.hpp"

namespace {

// --check: the pack beside the ROM, against the list if one is named; an
// error of the list makes the status 1, as one of the pack does.
int check_run(const pack_command_line &line)
{
    check_request request{.rom = std::string(line.rom),
                          .output = line.json ? check_output::json
                                              : check_output::table,
                          .page = std::string(line.report),
                          .workers = workers_for(line, 1024)};
    // A ROM that is not there is checked all the same: a pack may wait for
    // it. One that is no file has no pack beside it.
    if (const auto facts = look_up(request.rom.c_str());
        facts && facts->kind != file_kind::regular && !check_rom(request.rom))
        return 1;
    bool list_fine = true;
    if (!line.track_list.empty()) {
        const std::string list_path(line.track_list);
        if (!in_order(list_path, request.rom,
                      pack_complaint::check_names_swapped))
            return 1;
        const std::string pack_base =
            in_folder(folder_of(request.rom), base_name_of(request.rom));
        const auto loaded =
            load_list(list_path, pack_base, sources_are::only_named, {});
        if (!loaded)
            return 1;
        list_fine = loaded->fine;
        for (const track_entry &entry : loaded->list.tracks)
            request.listed.push_back(
                {entry.number, entry.line, entry.plays, entry.source.text});
        request.list_files = files_named_by(list_path, loaded->list);
        request.list_files.push_back(list_path);
    }
    const int status = run_check(request);
    return list_fine ? status : 1;
}

} // namespace

int run_pack(int argc, const char *const *argv)
{
    const pack_command_line line = parse_pack_command_line(argc, argv);
    switch (line.ending) {
    case pack_command_line::make:
        return make_pack(line);
    case pack_command_line::check:
        return check_run(line);
    case pack_command_line::help:
        return said(print_pack_help(standard_output)) ? 0 : 1;
    case pack_command_line::version:
        return said(print_pack_version(standard_output)) ? 0 : 1;
    default:
        print_command_line_error(line);
        return 1;
    }
}
