# GoogleTest from Debian's sources, compiled with the cross compiler.
set(DORVANE_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${DORVANE_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${DORVANE_GTEST_SOURCE_DIR} (Debian package googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# No test uses GoogleMock: only GoogleTest is built.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
# SYSTEM keeps the warnings of GoogleTest's headers out of our test sources.
add_subdirectory(${DORVANE_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# Its own sources are compiled with our -Wall -Wextra, but they are not ours
# to keep warning-free.
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)

# Every test program runs under Wine through a wrapper (see scripts/): most
# with the build folder's prefix at 96 DPI, the scaling test also with a
# prefix of its own at 144 DPI (scripts/lib.sh makes it), so that every
# other test keeps its 96 DPI.
set(DORVANE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of the test run")
# The Wine that runs this build's programs: the PATH's for the 64-bit build,
# a WoW64 one for the 32-bit build (scripts/test sets it).
set(DORVANE_WINE wine CACHE STRING "Wine that runs the test programs")
function(dorvane_winerun file prefix)
  set(DORVANE_WINEPREFIX ${prefix})
  configure_file(${CMAKE_SOURCE_DIR}/scripts/winerun.in ${CMAKE_BINARY_DIR}/${file} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()
dorvane_winerun(winerun ${DORVANE_WINEPREFIX})
dorvane_winerun(winerun-144 ${DORVANE_WINEPREFIX}-144)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/winerun)

# dorvane_add_test(<name> SOURCES ... [LIBS ...] [TIMEOUT s] [WINERUN wrapper])
#
# One GoogleTest program and its CTest entry. The entry is named after the
# folder of tests/ it runs (`catalogue`), or `<folder>.<part>` where a
# folder needs more than one program; the program is test_<name> with the
# dot as an underscore (tests/test_catalogue.exe, test_mainwindow_scaling96).
function(dorvane_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;WINERUN" "SOURCES;LIBS" ${ARGN})
  string(REPLACE "." "_" program test_${name})
  add_executable(${program} ${T_SOURCES})
  target_link_libraries(${program} PRIVATE ${T_LIBS} dorvane_testsupport gtest_main)
  if(NOT T_WINERUN)
    set(T_WINERUN winerun)
  endif()
  set_target_properties(${program} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/${T_WINERUN})
  add_test(NAME ${name} COMMAND ${program} --gtest_color=no)
  # A test program's limit: on a machine of two cores the longest ones take
  # minutes under each Wine.
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 900)
  endif()
  # A program that dies half-way (a stack overflow under Wine can end with
  # exit code 0) must not count as passed: the summary line has to appear.
  # With a pass pattern CTest ignores the exit code, so winerun reports a
  # failing one for the fail pattern (a crash or abort at exit).
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\]"
    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\];Unhandled exception;winerun: exit code")
endfunction()
