# The Windows program: a 32-bit console program that imports from KERNEL32 alone. No C
# runtime runs before it or links into it: the layer brings its own entry point and the
# memory functions GCC calls; libgcc adds the 64-bit division of the size texts.
set(CMAKE_CXX_STANDARD_LIBRARIES "")

set(TOLVANE_WIN32_DIR ${PROJECT_SOURCE_DIR}/src/sys/win32)
tolvane_core(tolvane_win32 ${TOLVANE_WIN32_DIR}
  src/sys/win32/console.cpp
  src/sys/win32/constants.cpp
  src/sys/win32/failure.cpp
  src/sys/win32/index_file.cpp
  src/sys/win32/listing.cpp
  src/sys/no_library/memory.cpp
  src/sys/win32/probe.cpp
  ${TOLVANE_DRIVE_SYSTEMS_SOURCES}
)
set(TOLVANE_WIN32_FLAGS -ffreestanding -fno-builtin -fno-asynchronous-unwind-tables)
target_compile_options(tolvane_win32 PRIVATE ${TOLVANE_WIN32_FLAGS})
# Else GCC turns the loops of memcpy and memset into calls of memcpy and memset.
set_source_files_properties(src/sys/no_library/memory.cpp PROPERTIES
                            COMPILE_OPTIONS -fno-tree-loop-distribute-patterns)

add_executable(tolvane src/sys/win32/start.cpp)
target_compile_options(tolvane PRIVATE ${TOLVANE_CORE_FLAGS} ${TOLVANE_WIN32_FLAGS})
target_link_options(tolvane PRIVATE -nostdlib -s -Wl,--subsystem,console
                    -Wl,-e,_TolvaneStart@0)
target_link_libraries(tolvane PRIVATE tolvane_win32 kernel32 gcc)

# The tests' tool that starts the program with a command line exactly as given.
add_executable(launch tests/sys/win32/launch.cpp)
target_compile_options(launch PRIVATE ${TOLVANE_WARNINGS})
target_link_options(launch PRIVATE -static)
