# The tests of the program as people install and use it: the manual, the
# guide (built with mkdocs), the install, the Debian package, the
# completion, and pipelines with the real programs at the other end. Each
# is a shell script; one whose program is missing skips (status 77) and says
# which.
foreach(_test IN ITEMS manual guide install package completion spell_check spell_places
                       word_frequencies parallel line_numbers)
  add_test(NAME unix.${_test}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/${_test}.sh)
  set_tests_properties(unix.${_test} PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT 300
    ENVIRONMENT "TEXSIFT=$<TARGET_FILE:texsift>;TEXSIFT_SOURCE_DIR=${PROJECT_SOURCE_DIR};TEXSIFT_BUILD_DIR=${PROJECT_BINARY_DIR}")
endforeach()
