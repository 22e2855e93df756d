// zavrick-pack's run, from the command line to the summary: the one place
// that prints what happened and decides the exit status.
#pragma once

int run_pack(int argc, const char *const *argv);
