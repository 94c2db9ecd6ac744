# What `cmake --install` puts under the prefix, and the Debian package that
# `cpack -G DEB` makes from the same files.
#
#   bin/texsift, bin/docsift (a relative link to texsift), bin/texsift-spell
#   share/man/man1/texsift.1, docsift.1 (a link to it), texsift-spell.1
#   share/bash-completion/completions/texsift, docsift and texsift-spell
#     (links to it)
#   share/zsh/vendor-completions/_texsift-spell,
#   share/fish/vendor_completions.d/texsift-spell.fish (with texsift-spell)
#   share/doc/texsift/copyright, changelog
#
# In the package the manual pages and the changelog are compressed, as
# Debian wants them, and the program is stripped.
include(GNUInstallDirs)

set(TEXSIFT_MAINTAINER "texsift maintainers <maintainers@texsift.invalid>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(_texsift_man1 ${CMAKE_INSTALL_MANDIR}/man1)
set(_texsift_completions ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
set(_texsift_docdir ${CMAKE_INSTALL_DATADIR}/doc/texsift)

configure_file(${CMAKE_CURRENT_LIST_DIR}/../packaging/changelog.in
               ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog @ONLY)

install(TARGETS texsift RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/texsift.1 DESTINATION ${_texsift_man1})
# texsift-spell, where hunspell's library was found.
set(_texsift_spell_links "")
if(TARGET texsift-spell)
  install(TARGETS texsift-spell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES docs/texsift-spell.1 DESTINATION ${_texsift_man1})
  set(_texsift_spell_links "${_texsift_completions}/texsift-spell|texsift")
  install(FILES packaging/texsift-spell.zsh-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions RENAME _texsift-spell)
  install(FILES packaging/texsift-spell.fish
          DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endif()
install(FILES packaging/texsift.bash-completion
        DESTINATION ${_texsift_completions} RENAME texsift)
install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog
        DESTINATION ${_texsift_docdir})

# The second names are relative links, so the tree can be moved.
foreach(_link IN ITEMS
        "${CMAKE_INSTALL_BINDIR}/docsift|texsift"
        "${_texsift_man1}/docsift.1|texsift.1"
        "${_texsift_completions}/docsift|texsift"
        ${_texsift_spell_links})
  string(REPLACE "|" ";" _link "${_link}")
  list(GET _link 0 _where)
  list(GET _link 1 _target)
  install(CODE "execute_process(COMMAND \${CMAKE_COMMAND} -E create_symlink ${_target}
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_where}\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_where} -> ${_target}\")")
endforeach()

# The Debian package.

# Debian's hardening: the program binds its symbols at load time.
target_link_options(texsift PRIVATE -Wl,-z,relro -Wl,-z,now)
set(CPACK_PACKAGE_NAME texsift)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TEXSIFT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write the plain text of TeX and LaTeX sources")
set(CPACK_PACKAGE_DESCRIPTION
  "texsift reads TeX or LaTeX source and writes the plain text that remains:
words, numbers, punctuation and the line structure, for spell checkers,
grammar checkers, word counts, search indexes and text corpora. It follows
input and include commands along a search path and drops comments, control
sequences, math, citation and reference keys and the bodies of a chosen list
of environments. Invoked as docsift it starts in LaTeX mode. texsift-spell
checks the words of the text with a hunspell dictionary and reports each
unknown one at its file, line and column in the source, included files
too.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY texsift)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TEXSIFT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET texsift-spell)
  # texsift-spell needs a dictionary; the English one, or any other.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us | hunspell-dictionary")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "hunspell")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Compress the manual pages and the changelog, and strip the notes the
# compiler leaves, in the staging tree.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake)
set(CPACK_TEXSIFT_MAN1 ${_texsift_man1})
set(CPACK_TEXSIFT_DOCDIR ${_texsift_docdir})
set(CPACK_TEXSIFT_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_TEXSIFT_STRIP ${CMAKE_STRIP})
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build" "/build-")
# Only the program's own files: the library and its headers are the
# development component.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};texsift;Unspecified;/")
include(CPack)
