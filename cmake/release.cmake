# The release of the native build: what `cmake --install` puts in place, the manual pages,
# and the Debian package that CPack makes of the same installation. The version is the
# project's.
include(GNUInstallDirs)

set(TOLVANE_RELEASE_DATE 2026-12-26)
set(TOLVANE_MAINTAINER "tolvane developers <tolvane@example.org>" CACHE STRING
    "name and address of the Debian package's maintainer")

set(TOLVANE_MAN_DIR ${PROJECT_BINARY_DIR}/man)
set(TOLVANE_MAN_PAGES ${TOLVANE_MAN_DIR}/man1/tolvane.1 ${TOLVANE_MAN_DIR}/de/man1/tolvane.1)
configure_file(docs/man/tolvane.1.in ${TOLVANE_MAN_DIR}/man1/tolvane.1 @ONLY)
configure_file(docs/man/tolvane.de.1.in ${TOLVANE_MAN_DIR}/de/man1/tolvane.1 @ONLY)

install(TARGETS tolvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TOLVANE_MAN_DIR}/man1/tolvane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TOLVANE_MAN_DIR}/de/man1/tolvane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/de/man1)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian's own files, filled in now; cmake/debian-layout.cmake puts them into the package.
set(TOLVANE_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
configure_file(packaging/debian/copyright ${TOLVANE_DEBIAN_DIR}/copyright @ONLY)
configure_file(packaging/debian/changelog ${TOLVANE_DEBIAN_DIR}/changelog @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VENDOR "the tolvane developers")
set(CPACK_PACKAGE_CONTACT ${TOLVANE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "writes one HTML page that indexes every file below a folder")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
tolvane walks a folder and writes one HTML page whose single, flat list links
to every file below it, each with its size and, for tagged audio files, the
artist, title and album: of MP3 files from their ID3 version 2 tag (versions
2.2 to 2.4) or their ID3 version 1 tag, of FLAC, Ogg Vorbis and Opus files
from their Vorbis comment, of MP4 audio files from the items of their ilst
atom, decoded to plain ASCII. Entries are in natural name order, letters
with diacritics filed as their base letters. Names are escaped and links
percent-encoded, so that every link leads to its own file, and the links are
relative to the page, so the page works beside the files wherever they move.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian-layout.cmake)
# For that script, which runs inside CPack.
set(CPACK_TOLVANE_DEBIAN_DIR ${TOLVANE_DEBIAN_DIR})
set(CPACK_TOLVANE_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_TOLVANE_MAN_DIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_TOLVANE_PROGRAM ${CMAKE_INSTALL_BINDIR}/tolvane)
set(CPACK_TOLVANE_STRIP ${CMAKE_STRIP})
include(CPack)

# The package as Debian builds it, from a Release build in deb/: cmake/package-deb.cmake.
add_custom_target(tolvane_deb
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}/deb
          -P ${PROJECT_SOURCE_DIR}/cmake/package-deb.cmake
  COMMENT "Debian package: ${PROJECT_BINARY_DIR}/deb"
  VERBATIM)

# The tests of the release: tests/release, run from there.
if(TOLVANE_TESTS)
  find_program(TOLVANE_RELEASE_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  set(TOLVANE_RELEASE_ENVIRONMENT
      TOLVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}
      TOLVANE_BUILD_DIR=${PROJECT_BINARY_DIR}
      TOLVANE_VERSION=${PROJECT_VERSION}
      TOLVANE_CMAKE=${CMAKE_COMMAND}
      TOLVANE=$<TARGET_FILE:tolvane>
      TOLVANE_SCENARIOS=${PROJECT_SOURCE_DIR}/tests/scenarios
      PYTHONDONTWRITEBYTECODE=1)
  # tolvane_release_test(NAME TESTS ENVIRONMENT...): the unittest names TESTS as one test.
  function(tolvane_release_test name tests)
    add_test(NAME ${name} COMMAND ${TOLVANE_RELEASE_PYTHON} -m unittest -v ${tests}
             WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/release)
    set_tests_properties(${name} PROPERTIES
                         ENVIRONMENT "${TOLVANE_RELEASE_ENVIRONMENT};${ARGN}" TIMEOUT 120)
  endfunction()
  tolvane_release_test(release_manual test_manual)
  tolvane_release_test(release_install test_install)
  tolvane_release_test(release_package test_package)
  # It builds the program once more, in a Release build of its own.
  set_tests_properties(release_package PROPERTIES TIMEOUT 420)
endif()
