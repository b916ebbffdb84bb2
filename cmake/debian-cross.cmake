# What the three cross toolchain files beside this one share: Debian's cross compiler for
# `binoct_triplet`, and GoogleTest and GMP for the target from the folder given as
# CMAKE_FIND_ROOT_PATH, where .ci/run unpacks the target's libgtest-dev, libgmp-dev and libgmp10
# (which keep their libraries under the Debian architecture's name, `binoct_multiarch`).
#
# Programs load the C and C++ libraries that came with the cross compiler, from
# /usr/<triplet>/lib, and GMP from that folder (CMake's build RPATH names it): so they run under
# qemu-user, or natively for i686, with no libraries of the target installed on the machine.
# (Linking statically would do the same, but the linker then warns about GoogleTest's use of
# getaddrinfo, and i386's libgmp.a makes text relocations in a position-independent program.)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${binoct_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${binoct_multiarch})
set(target_libraries /usr/${binoct_triplet}/lib)
# An old-style RPATH (not RUNPATH) also serves the libraries' own needs, such as libstdc++'s libm.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--dynamic-linker=${target_libraries}/${binoct_loader} \
-Wl,-rpath=${target_libraries} -Wl,--disable-new-dtags")

# Libraries, headers and CMake packages of the target only; programs (Python) of the machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
