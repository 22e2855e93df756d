# 32-bit ARM with hardware floating point (Raspberry Pi OS 32-bit).
set(zavrick_target arm-linux-gnueabihf)
set(zavrick_processor arm)
set(zavrick_qemu arm)
set(zavrick_debian_arch armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
