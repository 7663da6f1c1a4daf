# Run by cpack on the files staged for the Debian package, before it packs them
# (CPACK_PRE_BUILD_SCRIPTS): does what Debian's helpers do to an installation (dh_installdocs,
# dh_installchangelogs, dh_compress, dh_strip), so that the package is as Debian policy wants it.
# The installation itself stays the one of `cmake --install`.
set(stage "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(debian "${CPACK_VELMORAN_DEBIAN_DIR}")
set(docdir "${stage}/share/doc/${CPACK_PACKAGE_NAME}")
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
find_program(GZIP_PROGRAM gzip REQUIRED)
find_program(STRIP_PROGRAM strip REQUIRED)

if(NOT IS_DIRECTORY "${stage}/bin")
  message(FATAL_ERROR "StageDebian: nothing staged in ${stage}")
endif()

# gzip as Debian wants it: the best compression, no name or time stamp, so that the same file
# always gives the same bytes.
function(gzip_to source target)
  execute_process(COMMAND "${GZIP_PROGRAM}" -9nc "${source}" OUTPUT_FILE "${target}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "StageDebian: gzip ${source} failed: ${rc}")
  endif()
  file(CHMOD "${target}" PERMISSIONS ${readable})
endfunction()

# /usr/share/doc/velmoran: the copyright file and the changelog, whose newest entry must be the
# version being packed.
file(STRINGS "${debian}/changelog" newest LIMIT_COUNT 1)
string(FIND "${newest}" "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) " at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "StageDebian: the newest entry of ${debian}/changelog is '${newest}', not "
                      "version ${CPACK_PACKAGE_VERSION} of the project: add an entry for it")
endif()
# (cpack stages through DESTDIR, which file(INSTALL) would add again: plain file operations here.)
file(MAKE_DIRECTORY "${docdir}")
file(CHMOD "${stage}/share/doc" "${docdir}" PERMISSIONS ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
file(COPY_FILE "${debian}/copyright" "${docdir}/copyright")
file(CHMOD "${docdir}/copyright" PERMISSIONS ${readable})
gzip_to("${debian}/changelog" "${docdir}/changelog.gz")

# Manual pages compressed.
file(GLOB_RECURSE pages LIST_DIRECTORIES false "${stage}/share/man/*")
foreach(page IN LISTS pages)
  if(NOT page MATCHES "\\.gz$" AND NOT IS_SYMLINK "${page}")
    gzip_to("${page}" "${page}.gz")
    file(REMOVE "${page}")
  endif()
endforeach()

# The programs are already stripped of their symbols (CPACK_STRIP_FILES); as dh_strip does, also of
# the sections that only name the compiler.
file(GLOB programs LIST_DIRECTORIES false "${stage}/bin/*")
foreach(program IN LISTS programs)
  file(READ "${program}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${STRIP_PROGRAM}" --remove-section=.comment --remove-section=.note "${program}"
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "StageDebian: strip ${program} failed: ${rc}")
    endif()
  endif()
endforeach()
