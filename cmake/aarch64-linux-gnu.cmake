# 64-bit Arm, where `char` is unsigned; runs under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(binoct_triplet aarch64-linux-gnu)
set(binoct_multiarch aarch64-linux-gnu)
set(binoct_loader ld-linux-aarch64.so.1)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
