# The Debian package: cpack -G DEB in the build folder makes mirotab_<version>_<arch>.deb,
# installed under /usr. Its dependencies are read from the shared libraries the programs and
# the engine link (dpkg-shlibdeps), so the package names exactly what it needs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirotab)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Mirotab")
set(CPACK_PACKAGE_CONTACT "Mirotab maintainers <mirotab@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Loads dBASE (DBF) tables into Oracle database tables")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop window (mirotab) and a batch tool (mirotab-cli) that load DBF files from DOS and \
Windows programs into an Oracle table through the Oracle Call Interface, with an embedded \
OCI engine on SQLite (libociemu.so) for use without an Oracle client.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# An Oracle client, when there is one, is found at run time; the embedded engine is in the
# package.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sqlite3")
# The log of the window is set in a fixed-pitch font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)
