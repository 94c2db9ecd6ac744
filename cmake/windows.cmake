# The Windows build, cross-compiled (cmake/mingw-w64.cmake): the part that
# runs on the build machine, and Wine to run the Windows programs there.
# Included before any target is made.
#
# The generator that compiles the rule table into the automaton is built for
# the build machine (cmake/host), so that the Windows build needs no Wine to
# build. With the tests, the same host build makes the case runner for the
# Windows program.
#
# The Windows programs of the build (the tests, and the program under the
# case runner) run under CMAKE_CROSSCOMPILING_EMULATOR. Unless one is given,
# it is `wine-run` in the build tree: Wine (wine64, found on the PATH or in
# /usr/lib/wine; TEXSIFT_WINE names another) in a prefix of the build's own,
# made at its first start.
include(ExternalProject)

find_program(TEXSIFT_HOST_CXX NAMES c++ g++ clang++ REQUIRED
  DOC "The build machine's C++ compiler, for the generator and the case runner")

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TEXSIFT_WINE NAMES wine64 wine PATHS /usr/lib/wine DOC "Wine, to run the Windows programs")
  find_program(TEXSIFT_WINESERVER NAMES wineserver PATHS /usr/lib/wine DOC "Wine's server")
  if(TEXSIFT_WINE AND TEXSIFT_WINESERVER)
    set(TEXSIFT_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                       WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
    set(TEXSIFT_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
  else()
    message(STATUS "Wine not found (Debian's wine64): the Windows programs are built, not run")
  endif()
endif()

# The host build; the case runner when there are tests to run, and an
# emulator that is one program (the runner puts it before the program's path).
set(_host ${CMAKE_BINARY_DIR}/host)
set(TEXSIFT_AUTOMATON_GEN ${_host}/texsift_automaton_gen)
set(TEXSIFT_AUTOMATON_GEN_TARGET texsift_host)  # what builds it
string(REPLACE ";" "|" _sources "${TEXSIFT_SCANNER_SOURCES}")
set(_host_args
  -DCMAKE_CXX_COMPILER=${TEXSIFT_HOST_CXX}
  -DCMAKE_BUILD_TYPE=Release
  -DTEXSIFT_WERROR=${TEXSIFT_WERROR}
  -DTEXSIFT_SCANNER_SOURCES=${_sources})
set(_host_products ${TEXSIFT_AUTOMATON_GEN})
list(LENGTH CMAKE_CROSSCOMPILING_EMULATOR _emulator_words)
if(TEXSIFT_BUILD_TESTS AND _emulator_words EQUAL 1)
  list(APPEND _host_args
    -DTEXSIFT_CASE_PROGRAM=${CMAKE_BINARY_DIR}/texsift.exe
    -DTEXSIFT_CASE_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR})
  set(TEXSIFT_HOST_CASE_RUNNER ${_host}/case_runner_test)
  list(APPEND _host_products ${TEXSIFT_HOST_CASE_RUNNER})
endif()
ExternalProject_Add(texsift_host
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/host
  BINARY_DIR ${_host}
  LIST_SEPARATOR |
  CMAKE_ARGS ${_host_args}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${_host_products}
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)
