# The native build for Linux, with its tests.
if(TOLVANE_SANITIZE)
  set(TOLVANE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  add_compile_options(${TOLVANE_SANITIZER_FLAGS})
  add_link_options(${TOLVANE_SANITIZER_FLAGS})
endif()

set(TOLVANE_POSIX_DIR ${PROJECT_SOURCE_DIR}/src/sys/posix)
tolvane_core(tolvane_posix ${TOLVANE_POSIX_DIR}
  ${TOLVANE_DECODING_SOURCES}
  src/sys/posix/constants.cpp
  src/sys/posix/interruptions.cpp
  src/sys/posix/process.cpp
  src/sys/posix/console/console.cpp
  src/sys/posix/console/error_output.cpp
  src/sys/posix/console/failure.cpp
  src/sys/posix/console/losses.cpp
  src/sys/posix/fs/open_file.cpp
  src/sys/posix/fs/source_dir.cpp
  src/sys/posix/gather/file_reads.cpp
  src/sys/posix/gather/gather.cpp
  src/sys/posix/gather/queue.cpp
  src/sys/posix/gather/uring.cpp
  src/sys/posix/gather/walk_queue.cpp
  src/sys/posix/page/folder_rules.cpp
  src/sys/posix/page/index_file.cpp
  src/sys/posix/page/leftovers.cpp
  src/sys/posix/page/link_base.cpp
  src/sys/posix/page/new_page.cpp
  src/sys/posix/page/page_place.cpp
  src/sys/posix/page/page_rights.cpp
  src/sys/posix/page/page_warning.cpp
  src/sys/posix/page/walked_folder.cpp
  src/sys/posix/records/folder_record.cpp
  src/sys/posix/records/order_entries.cpp
  src/sys/posix/walk/descriptors.cpp
  src/sys/posix/walk/listing.cpp
  src/sys/posix/walk/probe.cpp
  src/sys/posix/walk/read_tags.cpp
  src/sys/posix/walk/walk_setup.cpp
  src/sys/posix/walk/walk_stack.cpp
)
target_compile_definitions(tolvane_posix PRIVATE _GNU_SOURCE)
# The test build checks the layer's own state as it goes (checked.h).
if(TOLVANE_SANITIZE)
  target_compile_definitions(tolvane_posix PRIVATE TOLVANE_CHECKED)
endif()
# The release the version switch names.
set_source_files_properties(src/sys/posix/constants.cpp PROPERTIES
                            COMPILE_DEFINITIONS "TOLVANE_VERSION=\"${PROJECT_VERSION}\"")

# The core once more with the flags of the builds that have no C or C++ library: only the
# compiler's own freestanding headers are found, so that the native build alone already
# catches a hosted header creeping into the core.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                OUTPUT_VARIABLE TOLVANE_COMPILER_HEADERS OUTPUT_STRIP_TRAILING_WHITESPACE)
add_library(tolvane_core_freestanding OBJECT ${TOLVANE_CORE_SOURCES}
            ${TOLVANE_DECODING_SOURCES})
target_include_directories(tolvane_core_freestanding PRIVATE ${PROJECT_SOURCE_DIR}/src
                           ${TOLVANE_POSIX_DIR})
target_compile_options(tolvane_core_freestanding PRIVATE ${TOLVANE_CORE_FLAGS} -ffreestanding
                       -nostdinc -nostdinc++ -isystem ${TOLVANE_COMPILER_HEADERS} -fno-builtin
                       -fno-sanitize=all)

add_executable(tolvane src/sys/posix/main.cpp)
target_compile_options(tolvane PRIVATE ${TOLVANE_CORE_FLAGS})
target_link_libraries(tolvane PRIVATE tolvane_posix)
include(${PROJECT_SOURCE_DIR}/cmake/variants.cmake)

if(TOLVANE_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()

# The other systems' builds, driven from this one: each file builds its program (or its
# host program over an emulation) and registers its tests.
option(TOLVANE_OTHER_SYSTEMS "also build the Windows, DOS and OS/2 programs" ON)
foreach(other win32 dos os2)
  if(TOLVANE_OTHER_SYSTEMS)
    tolvane_require(${PROJECT_SOURCE_DIR}/cmake/host-${other}.cmake)
    include(${PROJECT_SOURCE_DIR}/cmake/host-${other}.cmake)
  endif()
endforeach()
