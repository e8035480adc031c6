# The DOS build: TOLVANE.COM, a 16-bit real-mode program in one 64 KB segment. Debian's
# g++ compiles the core and src/sys/dos for real mode (-m16: 386 instructions with
# 16-bit addressing) and our linker script lays them out from offset 100h; the link
# fails when the program, its data and its 16 KB stack no longer fit the segment.
# Its tests run the program under DOSBox.
find_program(TOLVANE_DOS_CXX g++ PATHS /usr/bin NO_DEFAULT_PATH)
find_program(TOLVANE_DOS_LD ld PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT TOLVANE_DOS_CXX OR NOT TOLVANE_DOS_LD)
  message(WARNING "No g++ and ld in /usr/bin: TOLVANE.COM is not built")
  return()
endif()

set(TOLVANE_DOS_SOURCE_DIR ${PROJECT_SOURCE_DIR}/src/sys/dos)
set(TOLVANE_DOS_BINARY_DIR ${PROJECT_BINARY_DIR}/dos)
set(TOLVANE_DOS_SCRIPT ${TOLVANE_DOS_SOURCE_DIR}/tolvane.ld)

set(TOLVANE_DOS_LAYER
  startup.S
  command_tail.cpp
  console.cpp
  constants.cpp
  dos_calls.cpp
  failure.cpp
  index_file.cpp
  listing.cpp
  main.cpp
  probe.cpp
  stack.cpp
)
list(TRANSFORM TOLVANE_DOS_LAYER PREPEND ${TOLVANE_DOS_SOURCE_DIR}/)
list(APPEND TOLVANE_DOS_LAYER ${PROJECT_SOURCE_DIR}/src/sys/no_library/memory.cpp
     ${TOLVANE_DRIVE_SYSTEMS_SOURCES})

# No library beneath: a call GCC cannot make in 16 bits (64-bit division) fails the link.
set(TOLVANE_DOS_TARGET_FLAGS -m16 -march=i386 -ffreestanding -fno-pic -fno-pie)
set(TOLVANE_DOS_CXX_FLAGS -m16 ${TOLVANE_NO_LIBRARY_FLAGS} -std=c++17 ${TOLVANE_WARNINGS}
    -I${PROJECT_SOURCE_DIR}/src -I${TOLVANE_DOS_SOURCE_DIR})

set(TOLVANE_DOS_OBJECTS "")
foreach(source ${TOLVANE_CORE_SOURCES} ${TOLVANE_DOS_LAYER})
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/src ${source})
  set(object ${TOLVANE_DOS_BINARY_DIR}/objects/${relative}.o)
  get_filename_component(object_dir ${object} DIRECTORY)
  if(source MATCHES "\\.S$")
    set(flags ${TOLVANE_DOS_TARGET_FLAGS})
  else()
    set(flags ${TOLVANE_DOS_CXX_FLAGS})
  endif()
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
    COMMAND ${TOLVANE_DOS_CXX} ${flags} -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "DOS: compiling ${relative}"
    VERBATIM)
  list(APPEND TOLVANE_DOS_OBJECTS ${object})
endforeach()

# tolvane_dos_program(FILE LINK_OPTIONS...): the objects linked into the .COM file FILE.
function(tolvane_dos_program file)
  set(program ${TOLVANE_DOS_BINARY_DIR}/${file})
  add_custom_command(
    OUTPUT ${program}
    COMMAND ${TOLVANE_DOS_LD} -m elf_i386 -T ${TOLVANE_DOS_SCRIPT} ${ARGN} -Map=${program}.map
            -o ${program} ${TOLVANE_DOS_OBJECTS}
    DEPENDS ${TOLVANE_DOS_OBJECTS} ${TOLVANE_DOS_SCRIPT}
    COMMENT "DOS: linking ${file}"
    VERBATIM)
endfunction()

tolvane_dos_program(TOLVANE.COM)
# The same program with a stack too small for the deepest tree DOS can name: the way to
# reach the stack limit, since DOS's short paths keep the 16 KB stack from running out.
tolvane_dos_program(SMALLSTK.COM --defsym=StackSize=6144)
add_custom_target(tolvane_dos ALL
  DEPENDS ${TOLVANE_DOS_BINARY_DIR}/TOLVANE.COM ${TOLVANE_DOS_BINARY_DIR}/SMALLSTK.COM)

# The tests: each group starts DOSBox once and runs its table of cases.
find_program(TOLVANE_DOS_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(TOLVANE_DOSBOX dosbox PATHS /usr/bin /usr/games NO_DEFAULT_PATH)
if(NOT TOLVANE_DOSBOX)
  set(TOLVANE_DOSBOX dosbox)  # the test then fails and says so
endif()
tolvane_require(${PROJECT_SOURCE_DIR}/tests/sys/dos/dos_cases.py)
foreach(group console document failures)
  add_test(NAME dos_${group}
           COMMAND ${TOLVANE_DOS_PYTHON} ${PROJECT_SOURCE_DIR}/tests/sys/dos/dos_cases.py ${group}
                   --programs ${TOLVANE_DOS_BINARY_DIR}
                   --work ${TOLVANE_DOS_BINARY_DIR}/tests/${group}
                   --dosbox ${TOLVANE_DOSBOX})
  set_tests_properties(dos_${group} PROPERTIES TIMEOUT 60)
endforeach()
