# The Windows program as it is handed out: `cmake --install` (or the zip that
# `cpack` makes from the same files) puts in one folder
#
#   texsift.exe, docsift.exe (a copy: links are not a Windows habit)
#   texsift.html, texsift.txt (the manual, made by mandoc)
#   LICENSE.txt
#
# The programs are linked statically and stripped: they need no DLL but the
# system's own. The program starts at wmain, with its arguments in wide
# characters.
target_link_options(texsift PRIVATE -municode -s)
add_custom_command(TARGET texsift POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:texsift> ${CMAKE_CURRENT_BINARY_DIR}/docsift.exe
  VERBATIM)

install(TARGETS texsift RUNTIME DESTINATION .)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/docsift.exe DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)

# The manual as HTML and as plain text.
find_program(TEXSIFT_MANDOC mandoc DOC "mandoc, which makes the manual's HTML and text")
if(TEXSIFT_MANDOC)
  set(_manuals ${CMAKE_CURRENT_BINARY_DIR}/texsift.html ${CMAKE_CURRENT_BINARY_DIR}/texsift.txt)
  add_custom_command(OUTPUT ${_manuals}
    COMMAND ${CMAKE_COMMAND} -DMANDOC=${TEXSIFT_MANDOC}
            -DPAGE=${CMAKE_CURRENT_SOURCE_DIR}/docs/texsift.1 -DOUT=${CMAKE_CURRENT_BINARY_DIR}
            -P ${CMAKE_CURRENT_LIST_DIR}/windows_manual.cmake
    DEPENDS docs/texsift.1 ${CMAKE_CURRENT_LIST_DIR}/windows_manual.cmake
    COMMENT "Writing the manual as HTML and text"
    VERBATIM)
  add_custom_target(texsift_manuals ALL DEPENDS ${_manuals})
  install(FILES ${_manuals} DESTINATION .)
else()
  message(STATUS "mandoc not found: the Windows program is installed without its manual")
endif()

set(CPACK_PACKAGE_NAME texsift)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write the plain text of TeX and LaTeX sources")
set(CPACK_PACKAGE_FILE_NAME texsift-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_GENERATOR ZIP)
# Only the program's own files: the library and its headers are the
# development component.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};texsift;Unspecified;/")
include(CPack)
