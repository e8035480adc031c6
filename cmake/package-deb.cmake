# Builds the Debian package from a Release build of its own, compiled with the flags
# Debian builds its packages with (dpkg-buildflags, all hardening), never from a test
# build with its sanitizers:
#
#   cmake -DBUILD_DIR=<folder> -P cmake/package-deb.cmake
#
# The package lands in BUILD_DIR, named tolvane_<version>_<architecture>.deb.
if(NOT BUILD_DIR)
  message(FATAL_ERROR "usage: cmake -DBUILD_DIR=<folder> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)

function(debian_flags kind out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          dpkg-buildflags --get ${kind}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()
debian_flags(CPPFLAGS cppflags)
debian_flags(CXXFLAGS cxxflags)
debian_flags(LDFLAGS ldflags)

function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()
run(${CMAKE_COMMAND} -S ${source_dir} -B ${BUILD_DIR} -DCMAKE_BUILD_TYPE=Release
    -DTOLVANE_TESTS=OFF -DTOLVANE_OTHER_SYSTEMS=OFF
    "-DCMAKE_CXX_FLAGS=${cppflags} ${cxxflags}"
    "-DCMAKE_EXE_LINKER_FLAGS=${ldflags}")
cmake_host_system_information(RESULT processors QUERY NUMBER_OF_LOGICAL_CORES)
run(${CMAKE_COMMAND} --build ${BUILD_DIR} --target tolvane -j ${processors})
run(${CMAKE_CPACK_COMMAND} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${BUILD_DIR})
