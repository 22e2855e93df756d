# Cross-compiles for the 32-bit Raspberry Pi 1 and Zero (ARMv6 with VFP,
# the ARM1176JZF-S), which Debian's armhf, built for ARMv7, can't run:
# with Zig's clang (zig.cmake) against musl and libc++, which Zig builds
# from their sources for that CPU. The programs are linked whole, and run
# here under qemu-arm as that CPU.
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv6l)
zavrick_zig_compilers(armv6-linux-musl arm-linux-musleabihf
    -mcpu=arm1176jzf_s)
find_program(CMAKE_AR NAMES llvm-ar llvm-ar-14 REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib llvm-ranlib-14 REQUIRED)
set(CMAKE_FIND_ROOT_PATH "${zavrick_zig_cache}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-cpu;arm1176)
# What of Zig ends up in the programs, with its licence in the tarball.
set(ZAVRICK_LINKED_LICENSES
    "${zavrick_zig_cache}/package/lib/libc/musl/COPYRIGHT"
    "${zavrick_zig_cache}/package/lib/libcxx/LICENSE.TXT"
    "${zavrick_zig_cache}/package/lib/libcxxabi/LICENSE.TXT"
    "${zavrick_zig_cache}/package/lib/libunwind/LICENSE.TXT")
