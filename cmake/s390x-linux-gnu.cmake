# IBM Z, where bytes are big-endian (and `char` is unsigned); runs under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(binoct_triplet s390x-linux-gnu)
set(binoct_multiarch s390x-linux-gnu)
set(binoct_loader ld64.so.1)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
