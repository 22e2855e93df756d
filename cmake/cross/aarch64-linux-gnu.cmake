# 64-bit ARM (Raspberry Pi 4 and 5, Apple Silicon under Linux).
set(zavrick_target aarch64-linux-gnu)
set(zavrick_processor aarch64)
set(zavrick_qemu aarch64)
set(zavrick_debian_arch arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
