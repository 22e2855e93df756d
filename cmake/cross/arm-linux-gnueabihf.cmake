# 32-bit ARMv7 with hardware floating point, as Debian builds armhf: a
# Raspberry Pi 2 or later with a 32-bit system, not a Pi 1 or Zero, whose
# ARMv6 cmake/cross/zig-armv6.cmake builds for.
set(zavrick_target arm-linux-gnueabihf)
set(zavrick_processor arm)
set(zavrick_qemu arm)
set(zavrick_debian_arch armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
