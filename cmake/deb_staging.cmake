# Run by CPack after the install into its staging tree, before the package
# is made: Debian wants manual pages and the changelog compressed with
# `gzip -9n` (no name or time stamp in the header), and the second manual
# name as a link to the compressed page; and a program stripped of the
# compiler's notes as well as its symbols.
find_program(_gzip gzip REQUIRED)
file(GLOB _roots LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
foreach(_root IN LISTS _roots)
  set(_prefix "${_root}${CPACK_PACKAGING_INSTALL_PREFIX}")
  foreach(_file IN ITEMS "${_prefix}/${CPACK_TEXSIFT_MAN1}/texsift.1"
                         "${_prefix}/${CPACK_TEXSIFT_MAN1}/texsift-spell.1"
                         "${_prefix}/${CPACK_TEXSIFT_DOCDIR}/changelog")
    if(EXISTS "${_file}")
      execute_process(COMMAND ${_gzip} -9nf "${_file}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
  foreach(_name IN ITEMS texsift texsift-spell)
    set(_program "${_prefix}/${CPACK_TEXSIFT_BINDIR}/${_name}")
    if(EXISTS "${_program}" AND CPACK_TEXSIFT_STRIP)
      execute_process(COMMAND ${CPACK_TEXSIFT_STRIP} --strip-unneeded
        --remove-section=.comment --remove-section=.note "${_program}"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
  set(_link "${_prefix}/${CPACK_TEXSIFT_MAN1}/docsift.1")
  if(IS_SYMLINK "${_link}")
    file(REMOVE "${_link}")
    file(CREATE_LINK texsift.1.gz "${_link}.gz" SYMBOLIC)
  endif()
endforeach()
