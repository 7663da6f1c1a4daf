# Writes the desktop entry at install time, so that it starts the launcher by the path it is
# installed at: the prefix given to `cmake --install --prefix` counts, not only the configured one.
# A desktop session's PATH often lacks ~/.local/bin. Set before this runs: VELMORAN_DESKTOP_IN,
# VELMORAN_DESKTOP_OUT, VELMORAN_BINDIR, VELMORAN_APPLICATIONS_DIR.

set(bindir "${VELMORAN_BINDIR}")
if(NOT IS_ABSOLUTE "${bindir}")
  set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
endif()
set(launch "${bindir}/velmoran-launch")

# Exec is a command line: a path with anything but plain characters is quoted, the characters the
# quoting reserves escaped, and every backslash doubled again as the entry's strings require.
if(launch MATCHES "^[A-Za-z0-9/._+-]+$")
  set(VELMORAN_LAUNCH_EXEC "${launch}")
else()
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${launch}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(VELMORAN_LAUNCH_EXEC "\"${quoted}\"")
endif()
string(REPLACE "\\" "\\\\" VELMORAN_LAUNCH_TRYEXEC "${launch}")

configure_file("${VELMORAN_DESKTOP_IN}" "${VELMORAN_DESKTOP_OUT}" @ONLY)
set(applications "${VELMORAN_APPLICATIONS_DIR}")
if(NOT IS_ABSOLUTE "${applications}")
  set(applications "${CMAKE_INSTALL_PREFIX}/${applications}")
endif()
# Readable by every user whatever the umask the source tree was checked out with.
file(INSTALL DESTINATION "${applications}" TYPE FILE FILES "${VELMORAN_DESKTOP_OUT}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
