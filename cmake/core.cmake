# The portable core: the same sources for every system, compiled against one system
# layer's target.h. No heap, no exceptions, no RTTI, freestanding headers only.
set(TOLVANE_WARNINGS -Wall -Wextra -Werror)
set(TOLVANE_CORE_FLAGS -fno-exceptions -fno-rtti ${TOLVANE_WARNINGS})
# The DOS and OS/2 programs, beside their -m16 or -m32: i386 code with no C or C++ library
# and no libgcc beneath, no builtins and no loops turned into calls (memory.cpp in
# src/sys/no_library supplies the only memory functions there are).
set(TOLVANE_NO_LIBRARY_FLAGS -march=i386 -ffreestanding -fno-pic -fno-pie -Os -nostdinc++
    -fno-builtin -fno-tree-loop-distribute-patterns -fno-exceptions -fno-rtti
    -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-stack-protector)

set(TOLVANE_CORE_SOURCES
  src/text/text.cpp
  src/text/charset.cpp
  src/text/str255.cpp
  src/run/command_line.cpp
  src/run/console.cpp
  src/run/failure_report.cpp
  src/run/globals.cpp
  src/run/main_block.cpp
  src/run/texts.cpp
  src/index/document.cpp
  src/index/index_file.cpp
  src/index/markup.cpp
  src/scan/probe.cpp
  src/scan/walk.cpp
  src/tags/tagged_files.cpp
)
list(TRANSFORM TOLVANE_CORE_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)

# Byte work of the core that only the native build links: the tags it decodes and the
# order it gives names. Freestanding like the rest, but kept out of the small builds, whose
# linkers take every object they are given.
set(TOLVANE_DECODING_SOURCES
  src/tags/apev2.cpp
  src/tags/asf.cpp
  src/tags/chosen_tags.cpp
  src/tags/chunked.cpp
  src/tags/flac.cpp
  src/tags/id3v2.cpp
  src/tags/mp4.cpp
  src/tags/ogg.cpp
  src/tags/tag_reader.cpp
  src/tags/tag_text.cpp
  src/tags/vorbis_comment.cpp
  src/text/name_order.cpp
)
list(TRANSFORM TOLVANE_DECODING_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)

# What DOS, Windows and OS/2 share beneath their own layers: the trailer's fields as stored,
# the source checked by listing it, losses left unnamed, a walk in one thread, links from
# the drive's root.
set(TOLVANE_DRIVE_SYSTEMS_SOURCES
  src/sys/stored_tags/tag_fields.cpp
  src/sys/listed_source/check_source.cpp
  src/sys/unnamed_losses/losses.cpp
  src/sys/walk_alone/walk.cpp
  src/sys/drive_root_links/link_base.cpp
)
list(TRANSFORM TOLVANE_DRIVE_SYSTEMS_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)

# tolvane_core(NAME SYSTEM_DIR SOURCES...): the core and one system layer as a static
# library: the layer in SYSTEM_DIR (its target.h) and its SOURCES. The two call each other.
function(tolvane_core name system_dir)
  add_library(${name} STATIC ${TOLVANE_CORE_SOURCES} ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${system_dir})
  target_compile_options(${name} PRIVATE ${TOLVANE_CORE_FLAGS})
endfunction()

# tolvane_require(PATH...): stops the configuration where a file that the build or its tests
# need is missing, so that no suite is ever left out without a word.
function(tolvane_require)
  foreach(path ${ARGN})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "${path} is missing")
    endif()
  endforeach()
endfunction()
