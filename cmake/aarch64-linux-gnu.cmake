# Cross-builds logger2csv for 64-bit ARM Linux (Debian arm64: a Raspberry Pi 3
# or later running a 64-bit Debian or Raspberry Pi OS) with Debian's cross
# compiler (package g++-aarch64-linux-gnu); tests run under qemu-user
# (package qemu-user-static).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(LOGGER2CSV_TRIPLET aarch64-linux-gnu)
set(LOGGER2CSV_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
