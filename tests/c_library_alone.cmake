# The program loads the C library alone (CMakeLists.txt builds it so): the libraries that its
# dynamic section needs are libc.so.6 and nothing else, no C++ library.
# Usage: cmake -DREADELF=PATH -DPROGRAM=PATH -P c_library_alone.cmake
execute_process(COMMAND "${READELF}" -d "${PROGRAM}" OUTPUT_VARIABLE dynamic
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" entries "${dynamic}")
set(needed)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[([^]]*)\\]" "\\1" library "${entry}")
  list(APPEND needed "${library}")
endforeach()
if(NOT needed STREQUAL "libc.so.6")
  message(FATAL_ERROR "${PROGRAM} needs ${needed}, not libc.so.6 alone")
endif()
message(STATUS "${PROGRAM} needs libc.so.6 alone")
