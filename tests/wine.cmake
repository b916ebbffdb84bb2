# The Wine prefix of the Windows build's tests (windows_tests.cmake), in WINEPREFIX: with
# ACTION=start, a Wine server that stays until it is stopped, and the prefix made where it is not
# yet; with ACTION=stop, that server ended. The server and the services wineboot starts write to
# /dev/null, so that they hold no output of the test that started them.
if(ACTION STREQUAL "start")
  file(MAKE_DIRECTORY "$ENV{WINEPREFIX}")
  execute_process(COMMAND "${WINESERVER}" --persistent OUTPUT_FILE /dev/null ERROR_FILE /dev/null
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${WINE}" wineboot --init OUTPUT_FILE /dev/null ERROR_FILE /dev/null
                  COMMAND_ERROR_IS_FATAL ANY)
else()
  execute_process(COMMAND "${WINESERVER}" --kill OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
endif()
