# The Debian package of the editor: both programs, their data, the desktop entry, the icon, the
# metainfo, the manual pages and the completion. `cpack -G DEB` in a build folder makes
# orvandel_<version>_<arch>.deb.

set(CPACK_PACKAGE_NAME orvandel)
set(CPACK_PACKAGE_VENDOR "The Orvandel authors")
set(ORVANDEL_PACKAGE_MAINTAINER "The Orvandel authors <orvandel@users.noreply.github.com>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${ORVANDEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for the attack tables of GameBoy Advance Pokemon ROMs")
# The control file's long description: lines as they stand here, an empty one between paragraphs.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Orvandel opens a GameBoy Advance Pokemon ROM image, finds the game's profile"
  "and lists its 354 attacks by name. Effect, power, type, accuracy, PP and"
  "target of an attack are shown, edited and saved into the ROM in place, and"
  "attacks can be renamed in the game's own character set. orvandel-cli does"
  "the same from the command line, with JSON and CSV export and import."
  ""
  "Orvandel is free software under the MIT licence.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${ORVANDEL_HOMEPAGE})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Only the editor's component: a library's development files (headers, CMake package) that
# other install rules put into components of their own stay out of this package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};orvandel;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries shlibdeps finds: Qt's platform plugins, without which no window opens,
# and its SVG plugin for the window's icon.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6svg6")

include(CPack)
