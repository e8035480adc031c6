# The look-ahead of the native listing against the one-by-one walk it stands in for.
add_test(NAME e2e_batch_probe
         COMMAND ${TOLVANE_PYTHON} -m unittest -v test_batch_probe
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(e2e_batch_probe PROPERTIES
  ENVIRONMENT "TOLVANE=$<TARGET_FILE:tolvane>;TOLVANE_SCENARIOS=${TOLVANE_SCENARIOS};PYTHONDONTWRITEBYTECODE=1")
