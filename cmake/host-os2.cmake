# The OS/2 build, made and tested on this machine: the core and the OS/2 layer, linked
# with an emulation of the OS/2 calls (tests/os2/emulation) where OS/2 would link DOSCALLS.
set(TOLVANE_OS2_DIR ${PROJECT_SOURCE_DIR}/src/sys/os2)
set(TOLVANE_OS2_SOURCES
  src/sys/os2/console.cpp
  src/sys/os2/constants.cpp
  src/sys/os2/failure.cpp
  src/sys/os2/index_file.cpp
  src/sys/os2/link_base.cpp
  src/sys/os2/listing.cpp
  src/sys/os2/probe.cpp
  src/sys/os2/start.cpp
)
tolvane_core(tolvane_os2 ${TOLVANE_OS2_DIR} ${TOLVANE_OS2_SOURCES})
# On OS/2 there is no C or C++ library beneath the program: the layer may use none either.
target_compile_options(tolvane_os2 PRIVATE -ffreestanding -nostdinc++ -fno-builtin)

add_library(tolvane_os2_emulation STATIC
  tests/os2/emulation/files.cpp
  tests/os2/emulation/find.cpp
  tests/os2/emulation/host_paths.cpp
  tests/os2/emulation/process.cpp
)
target_include_directories(tolvane_os2_emulation PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(tolvane_os2_emulation PRIVATE ${TOLVANE_WARNINGS})

add_executable(tolvane-os2 tests/os2/host_main.cpp)
target_compile_options(tolvane-os2 PRIVATE ${TOLVANE_WARNINGS})
target_link_libraries(tolvane-os2 PRIVATE tolvane_os2 tolvane_os2_emulation)

# The same program as 32-bit code without any library, as OS/2 would load it, made into one
# relocatable object: what it still needs from outside must be the Dos calls alone.
add_library(tolvane_os2_i386 OBJECT ${TOLVANE_CORE_SOURCES} ${TOLVANE_OS2_SOURCES})
target_include_directories(tolvane_os2_i386 PRIVATE ${PROJECT_SOURCE_DIR}/src ${TOLVANE_OS2_DIR})
target_compile_options(tolvane_os2_i386 PRIVATE ${TOLVANE_CORE_FLAGS} -m32 -march=i386 -Os
                       -ffreestanding -nostdinc++ -fno-builtin -fno-pic
                       -fno-asynchronous-unwind-tables -fno-sanitize=all)
set(TOLVANE_OS2_I386 ${CMAKE_CURRENT_BINARY_DIR}/tolvane-os2-i386.o)
add_custom_command(OUTPUT ${TOLVANE_OS2_I386}
                   COMMAND ${CMAKE_LINKER} -m elf_i386 -r -o ${TOLVANE_OS2_I386}
                           $<TARGET_OBJECTS:tolvane_os2_i386>
                   DEPENDS $<TARGET_OBJECTS:tolvane_os2_i386> COMMAND_EXPAND_LISTS VERBATIM)
add_custom_target(tolvane_os2_i386_object ALL DEPENDS ${TOLVANE_OS2_I386})
add_dependencies(tolvane_os2_i386_object tolvane_os2_i386)

if(TOLVANE_TESTS)
  find_program(TOLVANE_OS2_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  foreach(group Texts Arguments WorkedExample Scenarios Names Failures LargeFiles Imports)
    add_test(NAME os2.${group}
             COMMAND ${TOLVANE_OS2_PYTHON} ${PROJECT_SOURCE_DIR}/tests/os2/test_os2.py
                     $<TARGET_FILE:tolvane-os2> ${group}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endforeach()

  find_package(GTest REQUIRED)
  add_executable(os2_emulation_test tests/os2/emulation_test.cpp)
  target_include_directories(os2_emulation_test PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(os2_emulation_test PRIVATE ${TOLVANE_WARNINGS})
  target_link_libraries(os2_emulation_test PRIVATE tolvane_os2_emulation GTest::gtest_main)
  add_test(NAME os2.Emulation COMMAND os2_emulation_test
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()
