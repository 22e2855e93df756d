// The make run: the list judged with its sources, the ROM, the decoder and
// BASE.msu; then each track made by the workers, with the progress on a
// terminal, the pack checked as made, and the table of what came of each.
#pragma once

#include <string>

#include "pack/command_line.hpp"
#include "pack/texts.hpp"

// 0 where every track was made, else 1, every failure said.
int make_pack(const pack_command_line &line);

// Whether the track list and the ROM were given in order: not one file,
// nor the other way round; said, as `swapped` where they are.
bool in_order(const std::string &list, const std::string &rom,
              pack_complaint swapped);

// Whether the ROM is there, a file: a pack named after a misspelt ROM, or
// beside a game folder, would never play. Said where it is not.
bool check_rom(const std::string &rom);

// The workers for `tasks` at once: -j's, else one for each processor, and
// never more than the tasks.
unsigned workers_for(const pack_command_line &line, std::size_t tasks);
