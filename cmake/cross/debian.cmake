# Cross-compiles for another of Debian's architectures with Debian's cross
# compilers (g++-TARGET), and runs what it builds, the tests, under
# qemu-user. Each file beside this one names its target and includes it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${zavrick_processor})
set(CMAKE_C_COMPILER ${zavrick_target}-gcc)
set(CMAKE_CXX_COMPILER ${zavrick_target}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${zavrick_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# qemu-user's glib takes small blocks from its own slab allocator, whose
# lock a fork from a threaded test can copy held, hanging the child before
# it starts the program; malloc's locks are safe across fork.
set(CMAKE_CROSSCOMPILING_EMULATOR
    env;G_SLICE=always-malloc;qemu-${zavrick_qemu};-L;/usr/${zavrick_target})
# The architecture that the .deb names.
set(ZAVRICK_DEBIAN_ARCH ${zavrick_debian_arch})
