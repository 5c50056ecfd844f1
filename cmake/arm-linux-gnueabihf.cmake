# Cross-builds logger2csv for 32-bit ARM Linux with hardware floating point
# (Debian armhf: a Raspberry Pi 2 or later running a 32-bit Debian or Raspberry
# Pi OS) with Debian's cross compiler (package g++-arm-linux-gnueabihf);
# tests run under qemu-user (package qemu-user-static).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(LOGGER2CSV_TRIPLET arm-linux-gnueabihf)
set(LOGGER2CSV_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
