# `make package` (or `cpack` in the build folder): a Debian package of what
# `install` puts in place, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME virtualbooks)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Virtual book tools")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
"corvane packs a virtual book (a plain-text book in a line mark-up) into
blocks that a book reader unpacks one at a time. vbkcheck reads a packed
book back and compares it with the book. varn builds the index menus of a
book from its label and keyword lines. vbk does all of this, and restores a
book from its packed file and lints a book's mark-up, for scripts and batch
work.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
  "Seed e740602e maintainers <maintainers@users.noreply.c-seed-e740602e.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime libraries (libc, libstdc++, libedit, ...) come from
# dpkg-shlibdeps, run over the installed programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
