# The Debian package of `make package` (CPack's DEB generator): mosaic_<version>_<arch>.deb
# with what the install rules put under /usr. Its run-time dependencies are computed
# from the executables (mosaic and mosaic-cut) by dpkg-shlibdeps; xdg-utils, through which the desktop opens
# the folder of the fragments, is recommended. The executable is stripped.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mosaic)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Seed 5e38178c maintainers <maintainers@users.noreply.c-seed-5e38178c.example>")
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
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
include(CPack)
