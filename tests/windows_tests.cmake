# The Windows build's tests, under Wine, the emulator of cmake/x86_64-w64-mingw32.cmake: the
# Windows edge against stand-ins for the Win32 calls it makes (fast), and binoct.exe itself
# (process): what Properties shows of it, and the scripts of this folder.

# The Windows edge, with the library's index checks, so that a write past one of its buffers stops
# the test. It defines the pointers that the edge calls Windows through; windows_stand_ins checks
# that each one the edge calls is one of its, and that the program imports none of them.
add_executable(windows_edge_test windows_edge_test.cpp ${PROJECT_SOURCE_DIR}/src/windows_handles.cpp)
target_include_directories(windows_edge_test PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(windows_edge_test PRIVATE _GLIBCXX_ASSERTIONS)
target_link_options(windows_edge_test PRIVATE -static)
add_test(NAME windows_edge COMMAND windows_edge_test)
add_test(NAME windows_stand_ins
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows_stand_ins_test.py
                 ${CMAKE_NM} ${CMAKE_OBJDUMP} "$<TARGET_OBJECTS:windows_edge_test>"
                 $<TARGET_FILE:windows_edge_test>)
set_tests_properties(windows_edge windows_stand_ins PROPERTIES LABELS fast)

# What Windows reads of binoct.exe for Properties: its version resource and its manifest, which
# CMakeLists.txt builds from the project's version, description and LICENSE.
add_executable(version_resource_test version_resource_test.cpp)
target_compile_definitions(
  version_resource_test PRIVATE BINOCT_VERSION="${PROJECT_VERSION}"
  BINOCT_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}U BINOCT_VERSION_MINOR=${PROJECT_VERSION_MINOR}U
  BINOCT_DESCRIPTION="${PROJECT_DESCRIPTION}" BINOCT_COPYRIGHT="${binoct_copyright}")
target_link_libraries(version_resource_test PRIVATE version)
target_link_options(version_resource_test PRIVATE -static)
add_test(NAME version_resource COMMAND version_resource_test $<TARGET_FILE:binoct>)

# One Wine prefix in the build folder for every test, made by the fixture's first test, with one
# Wine server that stays while the programs start again and again, and ends with its last test.
# mscoree and mshtml off: no .NET or browser engine is sought while the prefix is made.
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 wine)
get_filename_component(wine_folder ${wine} DIRECTORY)
set(wine_environment WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all
                     "WINEDLLOVERRIDES=mscoree,mshtml=")
foreach(action start stop)
  add_test(NAME wine_${action}
           COMMAND ${CMAKE_COMMAND} -DACTION=${action} -DWINE=${wine}
                   -DWINESERVER=${wine_folder}/wineserver64 -P ${CMAKE_CURRENT_SOURCE_DIR}/wine.cmake)
  set_tests_properties(wine_${action} PROPERTIES ENVIRONMENT "${wine_environment}")
endforeach()
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)

# binoct.exe's process tests: the scripts of the native build, told that the program is
# binoct.exe under Wine, whose line breaks are CR LF and whose errors Windows names.
foreach(name transcript lockstep console wine_console)
  add_test(NAME ${name}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/${name}_test.py
                   $<TARGET_FILE:binoct>)
  set_tests_properties(${name} PROPERTIES LABELS process FIXTURES_REQUIRED wine ENVIRONMENT
                       "${wine_environment};BINOCT_WRAPPER=${wine};BINOCT_WINDOWS=1")
endforeach()
set_tests_properties(windows_edge version_resource PROPERTIES FIXTURES_REQUIRED wine
                     ENVIRONMENT "${wine_environment}")
set_tests_properties(version_resource PROPERTIES LABELS process)
