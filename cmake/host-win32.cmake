# The Windows program, built by the Windows toolchain in a build folder of its own, and
# its tests, which run it under Wine from a Wine prefix inside this build folder.
option(TOLVANE_WIN32 "build the Windows program and test it under Wine" ON)
if(NOT TOLVANE_WIN32)
  return()
endif()

# Found here so that a machine without them fails now, not halfway through the build.
find_program(TOLVANE_MINGW_CXX i686-w64-mingw32-g++ REQUIRED)
find_program(TOLVANE_MINGW_OBJDUMP i686-w64-mingw32-objdump REQUIRED)
find_program(TOLVANE_WINE wine REQUIRED)
find_program(TOLVANE_WIN32_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

include(ExternalProject)
set(TOLVANE_WIN32_BUILD ${CMAKE_CURRENT_BINARY_DIR}/win32)
ExternalProject_Add(tolvane_win32_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${TOLVANE_WIN32_BUILD}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-win32.cmake
             -DTOLVANE_SYSTEM=win32 -DCMAKE_BUILD_TYPE=MinSizeRel
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${TOLVANE_WIN32_BUILD}/tolvane.exe ${TOLVANE_WIN32_BUILD}/launch.exe
)

set(TOLVANE_WIN32_TESTS ${PROJECT_SOURCE_DIR}/tests/sys/win32)
# The program's compiled code, as a search path (":" between the files).
set(TOLVANE_WIN32_OBJECTS "${TOLVANE_WIN32_BUILD}/libtolvane_win32.a:\
${TOLVANE_WIN32_BUILD}/CMakeFiles/tolvane.dir/src/sys/win32/start.cpp.obj")
set(TOLVANE_WIN32_ENVIRONMENT
    TOLVANE_EXE=${TOLVANE_WIN32_BUILD}/tolvane.exe
    TOLVANE_LAUNCHER=${TOLVANE_WIN32_BUILD}/launch.exe
    TOLVANE_WIN32_OBJECTS=${TOLVANE_WIN32_OBJECTS}
    TOLVANE_OBJDUMP=${TOLVANE_MINGW_OBJDUMP}
    TOLVANE_WINE=${TOLVANE_WINE}
    WINEPREFIX=${TOLVANE_WIN32_BUILD}/wineprefix
    WINEDEBUG=-all
    # No Mono or Gecko: the prefix is made without asking for them.
    WINEDLLOVERRIDES=mscoree,mshtml=
    # Wine then hands non-ASCII arguments and names over as code page 1252 bytes.
    LANG=C.UTF-8
)

# The prefix, and the one Wine server every test of it shares, from the first of them to
# the last (tests/sys/win32/wine_prefix.py says why).
add_test(NAME win32_wine_prefix
         COMMAND ${TOLVANE_WIN32_PYTHON} ${TOLVANE_WIN32_TESTS}/wine_prefix.py)
# Making the prefix takes Wine long on a fresh machine; its wineboot is bounded at 300 s.
set_tests_properties(win32_wine_prefix PROPERTIES
                     FIXTURES_SETUP win32_wine ENVIRONMENT "${TOLVANE_WIN32_ENVIRONMENT}"
                     TIMEOUT 600)
add_test(NAME win32_wine_server_end
         COMMAND ${TOLVANE_WIN32_PYTHON} ${TOLVANE_WIN32_TESTS}/wine_prefix.py --stop)
set_tests_properties(win32_wine_server_end PROPERTIES
                     FIXTURES_CLEANUP win32_wine ENVIRONMENT "${TOLVANE_WIN32_ENVIRONMENT}"
                     TIMEOUT 60)

foreach(test binary console command_line document failure)
  tolvane_require(${TOLVANE_WIN32_TESTS}/${test}_test.py)
  add_test(NAME win32_${test}
           COMMAND ${TOLVANE_WIN32_PYTHON} ${TOLVANE_WIN32_TESTS}/${test}_test.py)
  set_tests_properties(win32_${test} PROPERTIES ENVIRONMENT "${TOLVANE_WIN32_ENVIRONMENT}"
                       TIMEOUT 60)
  if(NOT test STREQUAL "binary")
    set_tests_properties(win32_${test} PROPERTIES FIXTURES_REQUIRED win32_wine)
  endif()
endforeach()
