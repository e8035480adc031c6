# The OS/2 build: TOLVANE.EXE, a 32-bit OS/2 console program in the LX format, made here
# without an OS/2 toolchain. The compiler builds the core and src/sys/os2 as 32-bit i386
# code without any library; ld lays them out at 10000h with src/sys/os2/tolvane.ld and
# keeps the relocations; our LX writer (tools/lx) turns that ELF image into the LX file,
# with an internal fixup for every address and an import from DOSCALLS for every call.
# Its tests run that very file through our LX loader (tests/sys/os2/loader) over an
# emulation of the nine DOSCALLS functions (tests/sys/os2/emulation).
set(TOLVANE_OS2_DIR ${PROJECT_SOURCE_DIR}/src/sys/os2)
set(TOLVANE_OS2_BINARY_DIR ${PROJECT_BINARY_DIR}/os2)
set(TOLVANE_OS2_SCRIPT ${TOLVANE_OS2_DIR}/tolvane.ld)

add_library(tolvane_os2_i386 OBJECT
  ${TOLVANE_CORE_SOURCES}
  src/sys/os2/console.cpp
  src/sys/os2/constants.cpp
  src/sys/os2/failure.cpp
  src/sys/os2/index_file.cpp
  src/sys/os2/listing.cpp
  src/sys/os2/probe.cpp
  src/sys/os2/start.cpp
  src/sys/no_library/memory.cpp
  ${TOLVANE_DRIVE_SYSTEMS_SOURCES}
)
target_include_directories(tolvane_os2_i386 PRIVATE ${PROJECT_SOURCE_DIR}/src ${TOLVANE_OS2_DIR})
# No C or C++ library beneath, no libgcc: memory.cpp supplies the only memory functions
# GCC calls, and a call to anything else fails the LX writer. Whatever the configuration
# adds (sanitizers, frame pointers, optimisation) is taken back.
target_compile_options(tolvane_os2_i386 PRIVATE -m32 ${TOLVANE_NO_LIBRARY_FLAGS} -mno-sse
                       -fomit-frame-pointer -fno-sanitize=all ${TOLVANE_WARNINGS})

add_library(tolvane_lx_writer STATIC
  tools/lx/dos_stub.cpp
  tools/lx/elf_reader.cpp
  tools/lx/lx_writer.cpp
)
target_include_directories(tolvane_lx_writer PUBLIC ${PROJECT_SOURCE_DIR}/tools/lx)
target_compile_options(tolvane_lx_writer PRIVATE ${TOLVANE_WARNINGS})
add_executable(lx-writer tools/lx/main.cpp)
target_compile_options(lx-writer PRIVATE ${TOLVANE_WARNINGS})
target_link_libraries(lx-writer PRIVATE tolvane_lx_writer)

set(TOLVANE_OS2_ELF ${TOLVANE_OS2_BINARY_DIR}/tolvane-os2.elf)
set(TOLVANE_OS2_EXE ${TOLVANE_OS2_BINARY_DIR}/TOLVANE.EXE)
# The Dos calls stay undefined for ld; the LX writer makes them imports and refuses any
# other undefined symbol.
add_custom_command(
  OUTPUT ${TOLVANE_OS2_ELF}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TOLVANE_OS2_BINARY_DIR}
  COMMAND ${CMAKE_LINKER} -m elf_i386 -T ${TOLVANE_OS2_SCRIPT} --emit-relocs
          --unresolved-symbols=ignore-all -Map=${TOLVANE_OS2_ELF}.map -o ${TOLVANE_OS2_ELF}
          $<TARGET_OBJECTS:tolvane_os2_i386>
  DEPENDS $<TARGET_OBJECTS:tolvane_os2_i386> ${TOLVANE_OS2_SCRIPT}
  COMMENT "OS/2: linking the ELF image"
  COMMAND_EXPAND_LISTS VERBATIM)
add_custom_command(
  OUTPUT ${TOLVANE_OS2_EXE}
  COMMAND lx-writer ${TOLVANE_OS2_ELF} ${TOLVANE_OS2_EXE}
  DEPENDS lx-writer ${TOLVANE_OS2_ELF}
  COMMENT "OS/2: writing TOLVANE.EXE"
  VERBATIM)
add_custom_target(tolvane_os2_exe ALL DEPENDS ${TOLVANE_OS2_EXE})
add_dependencies(tolvane_os2_exe tolvane_os2_i386)

if(TOLVANE_TESTS)
  # The emulation as the unit test's host code, with the sanitizers of the native build.
  set(TOLVANE_OS2_EMULATION
    tests/sys/os2/emulation/files.cpp
    tests/sys/os2/emulation/find.cpp
    tests/sys/os2/emulation/host_paths.cpp
    tests/sys/os2/emulation/process.cpp
  )
  add_library(tolvane_os2_emulation STATIC ${TOLVANE_OS2_EMULATION})
  target_include_directories(tolvane_os2_emulation PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(tolvane_os2_emulation PRIVATE ${TOLVANE_WARNINGS})

  # The loader, a 32-bit program like the one it runs, with the emulation built for it.
  # UBSan only: AddressSanitizer would not know the stack the program runs on.
  add_executable(tolvane-os2-loader
    tests/sys/os2/loader/loader.cpp
    tests/sys/os2/loader/lx_module.cpp
    ${TOLVANE_OS2_EMULATION}
  )
  target_include_directories(tolvane-os2-loader PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(tolvane-os2-loader PRIVATE _FILE_OFFSET_BITS=64)
  set(TOLVANE_OS2_LOADER_FLAGS -m32 -fno-sanitize=all)
  if(TOLVANE_SANITIZE)
    list(APPEND TOLVANE_OS2_LOADER_FLAGS -fsanitize=undefined -fno-sanitize-recover=all)
  endif()
  target_compile_options(tolvane-os2-loader PRIVATE ${TOLVANE_OS2_LOADER_FLAGS}
                         ${TOLVANE_WARNINGS})
  target_link_options(tolvane-os2-loader PRIVATE ${TOLVANE_OS2_LOADER_FLAGS})

  find_program(TOLVANE_OS2_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  find_program(TOLVANE_OS2_DOSBOX dosbox PATHS /usr/bin /usr/games NO_DEFAULT_PATH)
  if(NOT TOLVANE_OS2_DOSBOX)
    set(TOLVANE_OS2_DOSBOX dosbox)  # the stub's test then fails and says so
  endif()
  tolvane_require(${PROJECT_SOURCE_DIR}/tests/sys/os2/test_os2.py)
  foreach(group Texts Arguments WorkedExample Scenarios Names Failures LargeFiles Sharing Imports)
    add_test(NAME os2.${group}
             COMMAND ${TOLVANE_OS2_PYTHON} ${PROJECT_SOURCE_DIR}/tests/sys/os2/test_os2.py
                     $<TARGET_FILE:tolvane-os2-loader> ${TOLVANE_OS2_EXE}
                     ${TOLVANE_OS2_DOSBOX} ${group}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(os2.${group} PROPERTIES TIMEOUT 60)
  endforeach()

  find_package(GTest REQUIRED)
  add_executable(os2_emulation_test tests/sys/os2/emulation_test.cpp)
  target_compile_options(os2_emulation_test PRIVATE ${TOLVANE_WARNINGS})
  target_link_libraries(os2_emulation_test PRIVATE tolvane_os2_emulation GTest::gtest_main)
  add_test(NAME os2.Emulation COMMAND os2_emulation_test
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(os2.Emulation PROPERTIES TIMEOUT 30)

  # The LX writer over small crafted ELF images, read back by the loader's own reader.
  add_executable(os2_lx_writer_test tests/tools/lx/lx_writer_test.cpp
                 tests/sys/os2/loader/lx_module.cpp)
  target_include_directories(os2_lx_writer_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/sys/os2/loader)
  target_compile_options(os2_lx_writer_test PRIVATE ${TOLVANE_WARNINGS})
  target_link_libraries(os2_lx_writer_test PRIVATE tolvane_lx_writer GTest::gtest_main)
  add_test(NAME os2.LxWriter COMMAND os2_lx_writer_test)
  set_tests_properties(os2.LxWriter PROPERTIES TIMEOUT 30)
endif()
