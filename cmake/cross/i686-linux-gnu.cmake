# 32-bit x86.
set(zavrick_target i686-linux-gnu)
set(zavrick_processor i686)
set(zavrick_debian_arch i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
# An x86-64 kernel runs 32-bit x86 programs itself, given their C library's
# loader; qemu-i386 7.2 hangs as soon as a program starts a thread.
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/${zavrick_target}/lib/ld-linux.so.2;--library-path;/usr/${zavrick_target}/lib)
