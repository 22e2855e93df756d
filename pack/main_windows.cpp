// zavrick-pack: makes a whole MSU-1 pack from one track list. The entry
// point on Windows, which hands the arguments over as UTF-16; the program
// takes them as UTF-8.
#include "io/arguments.hpp"
#include "io/file.hpp"
#include "pack/cleanup.hpp"
#include "pack/run_pack.hpp"

int wmain(int argc, wchar_t **argv)
{
    hold_standard_streams();
    handle_interruptions();
    int count = 0;
    const char *const *arguments = arguments_in_utf8(argc, argv, count);
    return run_pack(count, arguments);
}
