# Cross-compiles for macOS with Zig's clang, its copy of macOS's C library
# headers and its libc++ (zig.cmake), and Debian's llvm-ar and llvm-ranlib.
# What it builds can't run here: the tests are compiled, not run. The
# preset names the CPU as ZAVRICK_MACOS_CPU: aarch64 (Apple Silicon) or
# x86_64.
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
set(CMAKE_SYSTEM_NAME Darwin)
if(ZAVRICK_MACOS_CPU STREQUAL "aarch64")
    set(CMAKE_SYSTEM_PROCESSOR arm64)
else()
    set(CMAKE_SYSTEM_PROCESSOR x86_64)
endif()
zavrick_zig_compilers(${ZAVRICK_MACOS_CPU}-macos ${ZAVRICK_MACOS_CPU}-macos)
foreach(tool ar ranlib strip install-name-tool)
    string(TOUPPER "zavrick_llvm_${tool}" variable)
    string(REPLACE "-" "_" variable "${variable}")
    find_program(${variable} NAMES llvm-${tool} llvm-${tool}-14 REQUIRED)
endforeach()
set(CMAKE_AR "${ZAVRICK_LLVM_AR}")
set(CMAKE_RANLIB "${ZAVRICK_LLVM_RANLIB}")
set(CMAKE_INSTALL_NAME_TOOL "${ZAVRICK_LLVM_INSTALL_NAME_TOOL}")
# CMake strips as Apple's strip takes it, keeping what the loader needs
# (-u -r); llvm-strip keeps that on its own, and knows no such options.
set(CMAKE_STRIP "${zavrick_zig_cache}/strip-macos")
if(NOT EXISTS "${CMAKE_STRIP}")
    file(WRITE "${CMAKE_STRIP}.new" "#!/bin/sh\n"
        "for arg do\n"
        "    shift\n"
        "    case $arg in -u|-r) ;; *) set -- \"$@\" \"$arg\" ;; esac\n"
        "done\n"
        "exec '${ZAVRICK_LLVM_STRIP}' \"$@\"\n")
    file(CHMOD "${CMAKE_STRIP}.new" PERMISSIONS OWNER_READ OWNER_WRITE
        OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    file(RENAME "${CMAKE_STRIP}.new" "${CMAKE_STRIP}")
endif()
set(CMAKE_FIND_ROOT_PATH "${zavrick_zig_cache}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# What of Zig ends up in the programs: libc++, libc++abi and libunwind,
# built from their sources; the tarball carries their licence.
set(ZAVRICK_LINKED_LICENSES
    "${zavrick_zig_cache}/package/lib/libcxx/LICENSE.TXT"
    "${zavrick_zig_cache}/package/lib/libcxxabi/LICENSE.TXT"
    "${zavrick_zig_cache}/package/lib/libunwind/LICENSE.TXT")
