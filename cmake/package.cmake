# The Debian packages of `make package` (CPack's DEB generator, one package a component
# of the install rules), from the one source:
#
# - mosaic-cut (component "cut"): the command with its manual page, catalogues and
#   shell completion. Its run-time dependencies are what dpkg-shlibdeps computes from
#   the executable, which links no window library (platform/CMakeLists.txt), so a batch
#   server installs it with its image libraries alone, no Qt and no display stack.
# - mosaic (component "windows"): the windows, their menu entry, icons, metainfo and
#   manual page, depending on mosaic-cut of the same version (its command is the
#   windows' sibling, and the README sends the user to it) and on what dpkg-shlibdeps
#   computes from the windows' executable, with the font the windows' texts are
#   measured in (Liberation Sans, and its narrow face for the grid fields) beside them;
#   Qt's translations, for Qt's own texts in the user's language, are recommended.
#   xdg-utils, through which the desktop opens the folder of the fragments, is only
#   suggested: a desktop has it already, and its own recommendations would bring a
#   terminal emulator and a Perl stack to a machine that has none.
#
# Each package has its own copyright, change log and lintian overrides under its name.
# The packages have no maintainer address, as none exists (lintian is told so). The
# executables are stripped. Files: mosaic-cut_<version>_<arch>.deb and
# mosaic_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mosaic)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The mosaic developers")
# CPackDeb puts this summary in front of every package's description unless it is
# CPack's own default one; each description below begins with its package's summary.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cut windows)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# mosaic's dependency on mosaic-cut (= version) comes from the components' dependency.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_CUT_PACKAGE_NAME mosaic-cut)
# libheif1 by name: mosaic-cut loads it when it reads a HEIF picture
# (platform/formats/heif/heif_library.h), so the libraries' scan cannot see it.
set(CPACK_DEBIAN_CUT_PACKAGE_DEPENDS libheif1)
set(CPACK_DEBIAN_CUT_DESCRIPTION
    "cut pictures into grids of equal fragments from the command line
The command mosaic-cut cuts a picture into a grid of equal rectangular
fragments and writes each as a numbered file, for scripts and batches, a row
of fragments at a time. It reads BMP, JPEG, PNG, TIFF, WebP, GIF, HEIF and
AVIF pictures; fragments keep the picture's channels and depth (PNG, TIFF,
WebP), or are 24-bit BMP files, or JPEG fragments cut without loss. Fragments
appear whole, all or nothing, in the folder named, and a stop signal leaves no
file behind. It needs no display and no window library.")

set(CPACK_DEBIAN_WINDOWS_PACKAGE_NAME mosaic)
set(CPACK_COMPONENT_WINDOWS_DEPENDS cut)
set(CPACK_DEBIAN_WINDOWS_PACKAGE_DEPENDS fonts-liberation)
set(CPACK_DEBIAN_WINDOWS_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_WINDOWS_PACKAGE_SUGGESTS xdg-utils)
set(CPACK_DEBIAN_WINDOWS_DESCRIPTION
    "cut a picture into a mosaic of equal fragments
A small desktop tool with a Russian interface. Open a BMP or JPEG picture, type
the number of columns and rows, and it shows the picture cut into a grid of
equal fragments; one button writes every fragment as a numbered 24-bit BMP
file into the folder Moz (beside the program, or in the user's pictures folder
when the program may not write beside itself). The command mosaic-cut, of the
package of that name, writes the same files for scripts and batches.")
include(CPack)
