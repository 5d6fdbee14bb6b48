# Run by cpack twice for each package: before it packs the files it has
# staged, and after, on the packages it made. Together they strip the
# programs and make a package's bytes depend on the commit alone, not on when
# or where it was built, nor on the umask it was built under, nor on whether
# it was built from a clone or from the release tarball.

include(${CMAKE_CURRENT_LIST_DIR}/git-checkout.cmake)

# The time every file in a package carries, as the package is made.
source_date_epoch("${CPACK_TRIANGLES_SOURCE_DIR}" epoch)

function(run_or_fail what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot ${what}")
    endif()
endfunction()

# Gives everything below `root` the modes a package's files have: 0755 for
# folders and programs, 0644 for the rest.
function(fix_modes root)
    run_or_fail("set the modes of the files in ${root}"
        find "${root}" ( -type d -o -path "*/bin/*" ) -exec chmod 0755 {} + ,
            -type f ! -path "*/bin/*" -exec chmod 0644 {} +)
endfunction()

if(NOT DEFINED CPACK_PACKAGE_FILES)
    # Before packing: the staged programs are stripped as Debian strips them,
    # of their symbols and of the sections that only record how they were
    # built; the build folder keeps its programs whole, for debugging. A
    # Windows program stripped takes SOURCE_DATE_EPOCH as its link time.
    run_or_fail("strip the programs staged in ${CPACK_TEMPORARY_DIRECTORY}"
        "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${epoch}"
        find "${CPACK_TEMPORARY_DIRECTORY}" -path "*/bin/*" -type f
            -exec "${CPACK_TRIANGLES_STRIP}" --remove-section=.comment --remove-section=.note {} +)
    # Every staged file and folder takes fixed modes, and the commit's time.
    fix_modes("${CPACK_TEMPORARY_DIRECTORY}")
    run_or_fail("set the time of the files staged in ${CPACK_TEMPORARY_DIRECTORY}"
        find "${CPACK_TEMPORARY_DIRECTORY}" -exec touch -h -d "@${epoch}" {} +)
    return()
endif()

# After packing: cpack writes the time of the build into the header of every
# gzip stream, into a zip's extended timestamps and, in a .deb, into its ar
# members and control files.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.tar\\.gz$")
        string(REGEX REPLACE "\\.gz$" "" tar "${package}")
        run_or_fail("decompress ${package}" gzip -d -f "${package}")
        run_or_fail("compress ${tar}" gzip -9 -n "${tar}")
    elseif(package MATCHES "\\.zip$")
        # The zip writer puts each file's access and change times beside its
        # modification time, in the extended timestamps of its local header
        # and of the central directory; they take the commit's time too.
        # perl is part of every Debian system.
        run_or_fail("set the times in ${package}"
            perl -0777 -pi -e
                "BEGIN { $t = pack('V', shift) } s/UT\\x0d\\x00\\x07\\Q$t\\E.{8}/UT\\x0d\\x00\\x07$t$t$t/gs"
                "${epoch}" "${package}")
    elseif(package MATCHES "\\.deb$")
        # dpkg-deb packs the same staged files and control data again, with
        # SOURCE_DATE_EPOCH as the time of its members and the latest time of
        # a file in them.
        set(staged "${CPACK_TEMPORARY_DIRECTORY}/ALL_COMPONENTS_IN_ONE")
        set(root "${CPACK_TOPLEVEL_DIRECTORY}/reproducible-deb")
        file(REMOVE_RECURSE "${root}")
        file(MAKE_DIRECTORY "${root}/DEBIAN")
        file(COPY "${staged}/usr" DESTINATION "${root}")
        file(COPY "${staged}/control" "${staged}/md5sums" DESTINATION "${root}/DEBIAN")
        fix_modes("${root}")
        file(REMOVE "${package}")
        run_or_fail("pack ${package} with dpkg-deb"
            "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${epoch}"
            dpkg-deb --root-owner-group --build "${root}" "${package}")
    endif()
endforeach()
