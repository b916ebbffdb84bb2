# 32-bit x86: words of 32 bits, and with -msse2 the vector instructions without x86-64's.
# Runs natively on an x86-64 machine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(binoct_triplet i686-linux-gnu)
set(binoct_multiarch i386-linux-gnu)
set(binoct_loader ld-linux.so.2)
# g++ 12 warns falsely of overlapping copies inside std::string's operator+ when it optimizes
# for i686 without SSE2 (tests/numerals_test.cpp), a -Wrestrict regression of g++ 12.
set(CMAKE_CXX_FLAGS_INIT -Wno-restrict)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
