# The fuzz build: everything compiled for coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer, with clang (CMAKE_CXX_COMPILER=clang++). Only
# the fuzz target links libFuzzer itself (fuzz/CMakeLists.txt).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TEXSIFT_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
# The engines' inner loops compare positions and states on every byte;
# tracing those comparisons would slow the fuzzer several times over and
# tell it nothing about the input.
set_source_files_properties(scanner/fast_engine.cc scanner/reference_engine.cc
                            scanner/dead_ends.cc PROPERTIES COMPILE_OPTIONS
                            -fno-sanitize-coverage=trace-cmp)
