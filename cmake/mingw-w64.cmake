# Cross-compiles texsift for 64-bit Windows with Debian's MinGW-w64 toolchain
# (g++-mingw-w64-x86-64-posix: the variant with POSIX threads, which the C++
# standard library's threads need):
#
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake
#
# Every program is linked statically, so that it needs no DLL but the
# system's own. With Wine installed (Debian's wine64), the build runs its
# tests under it (see cmake/windows.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_texsift_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_texsift_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_texsift_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_texsift_triple}-windres)

# Headers, libraries and packages from the toolchain's tree only; programs
# from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_texsift_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
