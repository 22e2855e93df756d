# 32-bit x86.
set(zavrick_target i686-linux-gnu)
set(zavrick_processor i686)
set(zavrick_qemu i386)
set(zavrick_debian_arch i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
