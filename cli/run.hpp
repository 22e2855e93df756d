// The run control: one conversion, from the command line to the finished
// track.
#pragma once

// Scans the options, opens the files, checks the headers and writes the
// track, printing every failure on standard error. Returns the exit status:
// 0 after a conversion or the help text, 1 after any failure. Standard
// input, output and error must be open (on /dev/null if need be).
int run(int argc, const char *const *argv);
