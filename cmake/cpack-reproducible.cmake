# Run by cpack twice for each package: before it packs the files it has
# staged, and after, on the packages it made. Together they make a package's
# bytes depend on the commit alone, not on when or where it was built.
set(epoch "${CPACK_TRIANGLES_SOURCE_DATE_EPOCH}")

function(run_or_fail what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot ${what}")
    endif()
endfunction()

if(NOT DEFINED CPACK_PACKAGE_FILES)
    # Before packing: every staged file and folder takes the commit's time.
    run_or_fail("set the time of the files staged in ${CPACK_TEMPORARY_DIRECTORY}"
        find "${CPACK_TEMPORARY_DIRECTORY}" -exec touch -h -d "@${epoch}" {} +)
    return()
endif()

# After packing: cpack writes the time of the build into the header of every
# gzip stream and, in a .deb, into its ar members and control files.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.tar\\.gz$")
        string(REGEX REPLACE "\\.gz$" "" tar "${package}")
        run_or_fail("decompress ${package}" gzip -d -f "${package}")
        run_or_fail("compress ${tar}" gzip -9 -n "${tar}")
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
        file(REMOVE "${package}")
        run_or_fail("pack ${package} with dpkg-deb"
            "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${epoch}"
            dpkg-deb --root-owner-group --build "${root}" "${package}")
    endif()
endforeach()
