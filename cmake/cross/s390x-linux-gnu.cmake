# IBM Z, big-endian.
set(zavrick_target s390x-linux-gnu)
set(zavrick_processor s390x)
set(zavrick_qemu s390x)
set(zavrick_debian_arch s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
