# The libFuzzer target over the entry writer and the probe: the core over the system the
# fuzzer plays (tests/fuzz/system), built by clang, which brings libFuzzer.
set(TOLVANE_FUZZ_DIR ${PROJECT_SOURCE_DIR}/tests/fuzz)
set(TOLVANE_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
add_compile_options(${TOLVANE_FUZZ_SANITIZERS})

tolvane_core(tolvane_fuzzed ${TOLVANE_FUZZ_DIR}/system
             ${TOLVANE_FUZZ_DIR}/system/fuzzed_system.cpp)
# Coverage guides the fuzzer through the core only: the judge's many comparisons would
# slow every run and lead it nowhere.
target_compile_options(tolvane_fuzzed PRIVATE -fsanitize=fuzzer-no-link)

add_executable(entry_fuzzer ${TOLVANE_FUZZ_DIR}/entry_fuzzer.cpp
               ${TOLVANE_FUZZ_DIR}/entry_check.cpp)
target_compile_options(entry_fuzzer PRIVATE ${TOLVANE_WARNINGS})
target_link_options(entry_fuzzer PRIVATE -fsanitize=fuzzer ${TOLVANE_FUZZ_SANITIZERS})
target_link_libraries(entry_fuzzer PRIVATE tolvane_fuzzed)
