// The make run: the list judged with its sources, the ROM, the decoder and
// BASE.msu; then each track made by the workers, with the progress on a
// terminal, the pack checked as made, and the table of what came of each.
#pragma once

#include "pack/command_line.hpp"

// 0 where every track was made, else 1, every failure said.
int make_pack(const pack_command_line &line);

// The workers for `tasks` at once: -j's, else one for each processor, and
// never more than the tasks.
unsigned workers_for(const pack_command_line &line, std::size_t tasks);
