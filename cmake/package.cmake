# The Debian package of `make package` (CPack's DEB generator): mosaic_<version>_<arch>.deb
# with what the install rules put under /usr. Its run-time dependencies are computed
# from the executables (mosaic and mosaic-cut) by dpkg-shlibdeps, with the font the
# windows' texts are measured in (Liberation Sans, and its narrow face for the grid
# fields) beside them; Qt's translations, for Qt's own texts in the user's language, are
# recommended. xdg-utils, through which the desktop opens the folder of the fragments,
# is only suggested: a desktop has it already, and its own recommendations would bring a
# terminal emulator and a Perl stack to a machine that has none. The package has no
# maintainer address, as none exists (lintian is told so). The executables are stripped.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mosaic)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The mosaic developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut a picture into a mosaic of equal fragments")
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop tool with a Russian interface. Open a BMP or JPEG picture, type
the number of columns and rows, and it shows the picture cut into a grid of
equal fragments; one button writes every fragment as a numbered 24-bit BMP
file into the folder Moz (beside the program, or in the user's pictures folder
when the program may not write beside itself). The command mosaic-cut writes
the same files for scripts and batches, a row of fragments at a time.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libheif1 by name: mosaic-cut loads it when it reads a HEIF picture
# (platform/formats/heif/heif_library.h), so the libraries' scan cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, libheif1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xdg-utils)
include(CPack)
