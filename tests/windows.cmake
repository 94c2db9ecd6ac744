# The tests of the Windows build, run on the build machine under its
# emulator (Wine, see cmake/windows.cmake):
#
#   Cases.*      every case file, and those of tests/cases/windows, run end to
#                end by the case runner built for the build machine, which
#                runs texsift.exe through the emulator
#   windows.*    the unit tests, built for Windows, one ctest test for each
#                program (its first failing test is in its output)
#   windows.zip  what `cpack` puts in the zip, and what the programs need
#
# Wine is started once for all of them (windows.wine_start, a fixture) and
# ended after the last.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(STATUS "No emulator for the Windows programs: their tests are left out")
  return()
endif()

if(TEXSIFT_WINE_RUN)
  add_test(NAME windows.wine_start COMMAND ${TEXSIFT_WINE_RUN} --start)
  add_test(NAME windows.wine_stop COMMAND ${TEXSIFT_WINE_RUN} --stop)
  set_tests_properties(windows.wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(windows.wine_stop PROPERTIES FIXTURES_CLEANUP wine)
endif()

# The case runner, built by the host build.
include(GoogleTest)
if(TEXSIFT_HOST_CASE_RUNNER)
  add_executable(texsift_host_case_runner IMPORTED)
  set_target_properties(texsift_host_case_runner PROPERTIES
    IMPORTED_LOCATION ${TEXSIFT_HOST_CASE_RUNNER} CROSSCOMPILING_EMULATOR "")
  gtest_discover_tests(texsift_host_case_runner DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED wine)
endif()

add_test(NAME windows.zip COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows_zip.sh)
set_tests_properties(windows.zip PROPERTIES
  SKIP_RETURN_CODE 77
  TIMEOUT 300
  FIXTURES_REQUIRED wine
  ENVIRONMENT "TEXSIFT=$<TARGET_FILE:texsift>;TEXSIFT_SOURCE_DIR=${PROJECT_SOURCE_DIR};TEXSIFT_BUILD_DIR=${PROJECT_BINARY_DIR};OBJDUMP=${CMAKE_OBJDUMP};WINE_RUN=${TEXSIFT_WINE_RUN}")

# GoogleTest, compiled for Windows from the sources Debian ships.
find_path(TEXSIFT_GOOGLETEST_SOURCE googletest/CMakeLists.txt PATHS /usr/src/googletest
  NO_CMAKE_FIND_ROOT_PATH DOC "GoogleTest's sources (Debian's googletest package)")
if(NOT TEXSIFT_GOOGLETEST_SOURCE)
  message(STATUS "GoogleTest's sources not found (Debian's googletest package): the Windows unit tests are left out")
  return()
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${TEXSIFT_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL)

add_library(texsift_test_support STATIC support/case_file.cc support/files.cc)
target_include_directories(texsift_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)

function(texsift_windows_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE texsift_driver texsift_test_support gtest_main)
  target_compile_definitions(${name} PRIVATE
    TEXSIFT_CASES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/cases")
  add_test(NAME windows.${name} COMMAND ${name})
  set_tests_properties(windows.${name} PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED wine)
endfunction()

texsift_windows_test(config_test config_test.cc)
texsift_windows_test(engine_test engine_test.cc)
texsift_windows_test(filter_api_test filter_api_test.cc)
texsift_windows_test(interface_case_test interface_case_test.cc)
texsift_windows_test(automaton_test automaton_test.cc)
texsift_windows_test(platform_test platform_test.cc)

