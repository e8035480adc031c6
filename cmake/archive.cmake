# The archive for DOS, Windows and OS/2 users: each system's program with the texts that
# tell how to use it. It holds the OS/2 program where this build makes one.
if(NOT TARGET tolvane_dos OR NOT TARGET tolvane_win32_build)
  message(STATUS "No DOS or Windows program in this build: no archive for those systems")
  return()
endif()
find_program(TOLVANE_ARCHIVE_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

set(TOLVANE_ARCHIVE ${PROJECT_BINARY_DIR}/tolvane-${PROJECT_VERSION}-dos-windows-os2.zip)
set(texts ${PROJECT_SOURCE_DIR}/packaging/archive)
set(programs DOS/TOLVANE.COM=${TOLVANE_DOS_BINARY_DIR}/TOLVANE.COM
             WINDOWS/TOLVANE.EXE=${TOLVANE_WIN32_BUILD}/tolvane.exe)
set(program_targets tolvane_dos tolvane_win32_build)
if(TARGET tolvane_os2_exe)
  list(APPEND programs OS2/TOLVANE.EXE=${TOLVANE_OS2_EXE})
  list(APPEND program_targets tolvane_os2_exe)
endif()
set(program_files ${programs})
list(TRANSFORM program_files REPLACE "^[^=]*=" "")
list(TRANSFORM programs PREPEND --program=)

add_custom_command(
  OUTPUT ${TOLVANE_ARCHIVE}
  COMMAND ${TOLVANE_ARCHIVE_PYTHON} ${texts}/make_archive.py ${TOLVANE_ARCHIVE}
          --version ${PROJECT_VERSION} --date ${TOLVANE_RELEASE_DATE} ${programs}
          --text=README.TXT=${texts}/README.TXT --text=LIESMICH.TXT=${texts}/LIESMICH.TXT
          --text=LICENSE.TXT=${PROJECT_SOURCE_DIR}/LICENSE
  DEPENDS ${texts}/make_archive.py ${texts}/README.TXT ${texts}/LIESMICH.TXT
          ${PROJECT_SOURCE_DIR}/LICENSE ${program_files} ${program_targets}
  COMMENT "Archive for DOS, Windows and OS/2: ${TOLVANE_ARCHIVE}"
  VERBATIM)
add_custom_target(tolvane_archive ALL DEPENDS ${TOLVANE_ARCHIVE})

if(TOLVANE_TESTS)
  set(environment TOLVANE_ARCHIVE=${TOLVANE_ARCHIVE}
                  TOLVANE_DOS_COM=${TOLVANE_DOS_BINARY_DIR}/TOLVANE.COM
                  TOLVANE_DOSBOX=${TOLVANE_DOSBOX} ${TOLVANE_WIN32_ENVIRONMENT})
  if(TARGET tolvane_os2_exe)
    list(APPEND environment TOLVANE_OS2_EXE=${TOLVANE_OS2_EXE})
  endif()
  tolvane_release_test(release_archive test_archive.Contents ${environment})
  tolvane_release_test(release_archive_dos test_archive.DosFromArchive ${environment})
  tolvane_release_test(release_archive_windows test_archive.WindowsFromArchive ${environment})
  set_tests_properties(release_archive_windows PROPERTIES FIXTURES_REQUIRED win32_wine)
endif()
