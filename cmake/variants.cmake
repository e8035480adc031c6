# The native program twice more, from the same sources as `tolvane`, for the tests that the
# sanitized test build cannot serve:
# - tolvane_tsan, under ThreadSanitizer, for the runs with workers (ThreadSanitizer and
#   AddressSanitizer exclude each other);
# - tolvane_plain, with no sanitizer and the Release build's flags, for runs under a small address-space limit, which the
#   sanitizers' shadow memory cannot start under.
# Each takes the program's sources and settings from its targets, so that a file added to
# the system layer needs no word here.
function(tolvane_variant name)
  get_target_property(layer_sources tolvane_posix SOURCES)
  get_target_property(main_sources tolvane SOURCES)
  get_target_property(includes tolvane_posix INCLUDE_DIRECTORIES)
  get_target_property(definitions tolvane_posix COMPILE_DEFINITIONS)
  get_target_property(libraries tolvane_posix LINK_LIBRARIES)
  add_executable(${name} ${layer_sources} ${main_sources})
  # In place of the options the folder gives every target: the sanitizers of the test build.
  set_property(TARGET ${name} PROPERTY COMPILE_OPTIONS ${TOLVANE_CORE_FLAGS} ${ARGN})
  set_property(TARGET ${name} PROPERTY LINK_OPTIONS ${ARGN})
  target_include_directories(${name} PRIVATE ${includes})
  if(definitions)
    target_compile_definitions(${name} PRIVATE ${definitions})
  endif()
  if(libraries)
    target_link_libraries(${name} PRIVATE ${libraries})
  endif()
endfunction()

if(TOLVANE_TESTS)
  tolvane_variant(tolvane_tsan -fsanitize=thread -O1 -g -fno-omit-frame-pointer)
  # Built as the Release build is, the program users run.
  separate_arguments(release_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS_RELEASE}")
  tolvane_variant(tolvane_plain ${release_flags})
endif()
