# The libFuzzer target over the entry writer and the probe: the core over the system the
# fuzzer plays (tests/fuzz/system), built by clang, which brings libFuzzer.
set(TOLVANE_FUZZ_DIR ${PROJECT_SOURCE_DIR}/tests/fuzz)
set(TOLVANE_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
add_compile_options(${TOLVANE_FUZZ_SANITIZERS})

tolvane_core(tolvane_fuzzed ${TOLVANE_FUZZ_DIR}/system
             ${TOLVANE_FUZZ_DIR}/system/fuzzed_system.cpp
             ${PROJECT_SOURCE_DIR}/src/sys/stored_tags/tag_fields.cpp
             ${PROJECT_SOURCE_DIR}/src/sys/unnamed_losses/losses.cpp)
# Coverage guides the fuzzer through the core only: the judge's many comparisons would
# slow every run and lead it nowhere.
target_compile_options(tolvane_fuzzed PRIVATE -fsanitize=fuzzer-no-link)

add_executable(entry_fuzzer ${TOLVANE_FUZZ_DIR}/entry_fuzzer.cpp
               ${TOLVANE_FUZZ_DIR}/entry_check.cpp)
target_compile_options(entry_fuzzer PRIVATE ${TOLVANE_WARNINGS})
target_link_options(entry_fuzzer PRIVATE -fsanitize=fuzzer ${TOLVANE_FUZZ_SANITIZERS})
target_link_libraries(entry_fuzzer PRIVATE tolvane_fuzzed)

# The ID3 version 2 reader and the tag text it decodes, as the native build has them: the
# fuzzer plays the file the reader asks bytes of.
add_library(tolvane_tags_fuzzed STATIC ${PROJECT_SOURCE_DIR}/src/tags/id3v2.cpp
            ${PROJECT_SOURCE_DIR}/src/tags/tag_text.cpp)
target_include_directories(tolvane_tags_fuzzed PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_options(tolvane_tags_fuzzed PRIVATE ${TOLVANE_CORE_FLAGS} -fsanitize=fuzzer-no-link)
add_executable(tags_fuzzer ${TOLVANE_FUZZ_DIR}/tags_fuzzer.cpp
               ${TOLVANE_FUZZ_DIR}/field_check.cpp)
target_compile_options(tags_fuzzer PRIVATE ${TOLVANE_WARNINGS})
target_link_options(tags_fuzzer PRIVATE -fsanitize=fuzzer ${TOLVANE_FUZZ_SANITIZERS})
target_link_libraries(tags_fuzzer PRIVATE tolvane_tags_fuzzed)
# The readers of FLAC, Ogg and MP4 tags and their front beside it, and their fuzzer.
target_sources(tolvane_tags_fuzzed PRIVATE
               ${PROJECT_SOURCE_DIR}/src/tags/apev2.cpp ${PROJECT_SOURCE_DIR}/src/tags/asf.cpp
               ${PROJECT_SOURCE_DIR}/src/tags/chunked.cpp
               ${PROJECT_SOURCE_DIR}/src/tags/flac.cpp ${PROJECT_SOURCE_DIR}/src/tags/mp4.cpp
               ${PROJECT_SOURCE_DIR}/src/tags/ogg.cpp
               ${PROJECT_SOURCE_DIR}/src/tags/tag_reader.cpp
               ${PROJECT_SOURCE_DIR}/src/tags/tagged_files.cpp
               ${PROJECT_SOURCE_DIR}/src/tags/vorbis_comment.cpp)
add_executable(audio_tags_fuzzer ${TOLVANE_FUZZ_DIR}/audio_tags_fuzzer.cpp
               ${TOLVANE_FUZZ_DIR}/field_check.cpp)
target_compile_options(audio_tags_fuzzer PRIVATE ${TOLVANE_WARNINGS})
target_link_options(audio_tags_fuzzer PRIVATE -fsanitize=fuzzer ${TOLVANE_FUZZ_SANITIZERS})
target_link_libraries(audio_tags_fuzzer PRIVATE tolvane_tags_fuzzed)
