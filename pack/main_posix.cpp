// zavrick-pack: makes a whole MSU-1 pack from one track list. The entry
// point on POSIX systems; Windows has its own, in main_windows.cpp.
#include "io/file.hpp"
#include "pack/cleanup.hpp"
#include "pack/run_pack.hpp"

int main(int argc, char **argv)
{
    hold_standard_streams();
    handle_interruptions();
    return run_pack(argc, argv);
}
