# How other builds find the installed library: a CMake package
# (find_package(texsift) gives the target texsift::texsift) and a pkg-config
# file (pkg-config --cflags --libs texsift), both in the development
# component with the archive and the headers.
#
#   lib/cmake/texsift/texsiftConfig.cmake, texsiftConfigVersion.cmake,
#     texsiftTargets.cmake (and its per-configuration part)
#   lib/pkgconfig/texsift.pc
#
# The header needs C++20, which the CMake target asks of its users; with
# pkg-config they give -std=c++20 themselves.
include(CMakePackageConfigHelpers)

set_target_properties(texsift_library PROPERTIES EXPORT_NAME texsift)
target_include_directories(texsift_library INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(texsift_library INTERFACE cxx_std_20)
# The same name for a build that takes this tree in with add_subdirectory.
add_library(texsift::texsift ALIAS texsift_library)

set(_texsift_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/texsift)
install(EXPORT texsiftTargets NAMESPACE texsift:: DESTINATION ${_texsift_cmake_dir}
        COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/texsiftConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/texsiftConfig.cmake
  INSTALL_DESTINATION ${_texsift_cmake_dir})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/texsiftConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/texsiftConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/texsiftConfigVersion.cmake
        DESTINATION ${_texsift_cmake_dir} COMPONENT development)

# The pkg-config file names its directories relative to where it lies, so it
# holds for whatever prefix `cmake --install --prefix` is given.
foreach(_dir IN ITEMS LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_dir}}")
    set(_texsift_pc_${_dir} "${CMAKE_INSTALL_${_dir}}")
  else()
    set(_texsift_pc_${_dir} "\${prefix}/${CMAKE_INSTALL_${_dir}}")
  endif()
endforeach()
file(RELATIVE_PATH _texsift_pc_up "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" _texsift_pc_up "${_texsift_pc_up}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/texsift.pc.in ${CMAKE_CURRENT_BINARY_DIR}/texsift.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/texsift.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
