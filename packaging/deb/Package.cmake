# The Debian package velmoran_<version>_<arch>.deb that scripts/package makes with `cpack -G DEB`:
# the installation of `cmake --install` under /usr, plus what Debian asks of every package, added to
# the staged files by StageDebian.cmake (copyright, changelog, compressed manual pages). Depends is
# computed by dpkg-shlibdeps from the programs' shared libraries, with the fonts the windows are
# drawn in added.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmoran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tolvane <tolvane@mail.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "password notebook keeping website log-ins in an encrypted table")
# The extended description as the control file shows it: lines of at most 79 characters with the
# leading space, paragraphs separated by an empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Velmoran keeps your website log-ins (a record number, the website, the user
name, the password and a memo) in one local table, encrypted at rest with a key
derived from your password. You browse and edit the records through five
fields and a navigator bar, find a record by website name, and switch the
whole interface among English, Spanish and French.

The command velmoran-db searches, adds, edits and removes records, puts a
password on the clipboard for a few seconds, generates passwords, imports
KeePass databases and the CSV exports of other password managers, and makes
backups.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Added to what dpkg-shlibdeps finds: the faces the windows are designed in (src/platform/forms/Fonts.cpp)
# and the clipboard program of `velmoran-db clip` under Wayland.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-comic-neue, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "wl-clipboard")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StageDebian.cmake)
set(CPACK_VELMORAN_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR})
# Only the DEB generator is configured; no source package.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
