# What the packages hold besides the programs and the man pages, and how
# CPack makes them: the license, the Debian package's copyright file and
# changelog, stripped programs, and file times taken from the commit, so that
# one commit always gives the same bytes; and the source release.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/git-checkout.cmake)

set(package_name triangles)
set(package_maintainer "triangles maintainers <maintainers@users.noreply.c-seed-bdc1be98.example>")
set(package_docs "${CMAKE_INSTALL_DOCDIR}")
set(package_files "${CMAKE_CURRENT_BINARY_DIR}/package")

# The Debian package's own documents, made from LICENSE and CHANGELOG.md.
# Its copyright file is in Debian's machine-readable format, with the
# license's text below its first three lines.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" license_lines)
list(GET license_lines 2 license_holder)
string(REGEX REPLACE "^Copyright \\(c\\) " "" license_holder "${license_holder}")
list(SUBLIST license_lines 4 -1 license_text)
set(copyright_text "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${package_name}

Files: *
Copyright: ${license_holder}
License: Expat
")
foreach(line IN LISTS license_text)
    if(line STREQUAL "")
        set(line ".")
    endif()
    string(APPEND copyright_text " ${line}\n")
endforeach()
file(CONFIGURE OUTPUT "${package_files}/copyright" CONTENT "${copyright_text}")
source_date_epoch("${PROJECT_SOURCE_DIR}" package_epoch)
debian_changelog("${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${package_files}/changelog"
    "${package_name}" "${package_maintainer}" "${TRIANGLES_VERSION}" "${package_epoch}")
add_custom_command(
    OUTPUT "${package_files}/changelog.gz"
    COMMAND gzip -9 -n -c "${package_files}/changelog" > "${package_files}/changelog.gz"
    DEPENDS "${package_files}/changelog"
    VERBATIM)
add_custom_target(package_docs ALL DEPENDS "${package_files}/changelog.gz")

# `cmake --install` installs the programs and the man pages alone: a
# distribution ships the license in its own way. The archives carry LICENSE,
# the manuals as text and a README, the Debian package its copyright file
# and changelog.
# The archive's texts are in the line ends of its system, the license too.
if(WIN32)
    file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
    file(CONFIGURE OUTPUT "${package_files}/LICENSE" CONTENT "${license}" @ONLY NEWLINE_STYLE CRLF)
    set(archive_license "${package_files}/LICENSE")
else()
    set(archive_license "${PROJECT_SOURCE_DIR}/LICENSE")
endif()
install(FILES "${archive_license}" DESTINATION "${package_docs}"
    COMPONENT archive EXCLUDE_FROM_ALL)

install(FILES "${package_files}/copyright" "${package_files}/changelog.gz"
    DESTINATION "${package_docs}" COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME "${package_name}")
set(CPACK_PACKAGE_CONTACT "${package_maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Each program in a line of its own, with its man page's summary.
list(GET TRIANGLES_PROGRAMS -1 last_program)
set(CPACK_PACKAGE_DESCRIPTION "\
Small interactive console programs that ask for a size, read one whole
number from standard input and draw a triangle of asterisks that many rows
high, one row at a time:")
foreach(program IN LISTS TRIANGLES_PROGRAMS)
    string(APPEND CPACK_PACKAGE_DESCRIPTION "\n${program}, to ${man_${program}_summary}")
    if(program STREQUAL last_program)
        string(APPEND CPACK_PACKAGE_DESCRIPTION ".")
    else()
        string(APPEND CPACK_PACKAGE_DESCRIPTION ";")
    endif()
endforeach()

# Sets `out` to `items` as a reader would list them, each between `prefix`
# and `suffix`: "a", "a and b", "a, b and c".
function(names_in_prose out prefix suffix)
    set(prose "")
    list(LENGTH ARGN count)
    set(index 0)
    foreach(item IN LISTS ARGN)
        math(EXPR index "${index} + 1")
        if(index GREATER 1 AND index EQUAL count)
            string(APPEND prose " and ")
        elseif(index GREATER 1)
            string(APPEND prose ", ")
        endif()
        string(APPEND prose "${prefix}${item}${suffix}")
    endforeach()
    set(${out} "${prose}" PARENT_SCOPE)
endfunction()
# A portable archive is read where man may not be: it also holds each
# manual as plain text, and a short README, both in the line ends of its
# system.
if(WIN32 OR TRIANGLES_STATIC)
    find_program(GROFF groff REQUIRED)
    set(crlf OFF)
    set(newline UNIX)
    if(WIN32)
        set(crlf ON)
        set(newline CRLF)
    endif()
    set(manual_texts "")
    foreach(program IN LISTS TRIANGLES_PROGRAMS)
        set(text "${CMAKE_CURRENT_BINARY_DIR}/manual/${program}.txt")
        add_custom_command(
            OUTPUT "${text}"
            COMMAND "${CMAKE_COMMAND}" -D "GROFF=${GROFF}"
                    -D "PAGE=${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1" -D "OUTPUT=${text}"
                    -D "CRLF=${crlf}" -P "${CMAKE_CURRENT_LIST_DIR}/render-manual.cmake"
            DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1"
                    "${CMAKE_CURRENT_LIST_DIR}/render-manual.cmake"
            VERBATIM)
        list(APPEND manual_texts "${text}")
    endforeach()
    add_custom_target(manual_texts ALL DEPENDS ${manual_texts})

    names_in_prose(ARCHIVE_PROGRAMS "" "" ${TRIANGLES_PROGRAMS})
    names_in_prose(ARCHIVE_PROGRAM_FILES "bin/" "${CMAKE_EXECUTABLE_SUFFIX}" ${TRIANGLES_PROGRAMS})
    names_in_prose(ARCHIVE_MANUALS "" ".txt" ${TRIANGLES_PROGRAMS})
    # How a program of a Windows archive runs on Linux: a paragraph of its
    # own there, nothing elsewhere.
    set(ARCHIVE_ELSEWHERE "")
    if(WIN32)
        list(GET TRIANGLES_PROGRAMS 0 first_program)
        set(ARCHIVE_ELSEWHERE "
On Linux, run a program under wine, as wine bin/${first_program}.exe; the
first run sets wine up, which takes up to half a minute.
")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_LIST_DIR}/archive-readme.txt.in")
    file(READ "${CMAKE_CURRENT_LIST_DIR}/archive-readme.txt.in" readme)
    # Substituted first, so that the description's own line ends are
    # written in the system's style too.
    string(CONFIGURE "${readme}" readme @ONLY)
    set(archive_readme "${CMAKE_CURRENT_BINARY_DIR}/manual/README.txt")
    file(CONFIGURE OUTPUT "${archive_readme}" CONTENT "${readme}" NEWLINE_STYLE ${newline})
    install(FILES ${manual_texts} DESTINATION "${package_docs}" COMPONENT archive EXCLUDE_FROM_ALL)
    install(FILES "${archive_readme}" DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
endif()
# The portable archives are named for the system they run on, as in
# triangles-1.0.0-Linux-x86_64.tar.gz.
set(CPACK_SYSTEM_NAME "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_PACKAGE_VERSION "${TRIANGLES_VERSION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# A cross build names the architecture it was built for, where CPack would
# name this machine's.
if(TRIANGLES_DEBIAN_ARCHITECTURE)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${TRIANGLES_DEBIAN_ARCHITECTURE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# `package` makes this build's package alone: the .deb of a dynamically
# linked build, the .tar.gz of a static one, the .zip for Windows.
if(WIN32)
    set(CPACK_GENERATOR ZIP)
elseif(TRIANGLES_STATIC)
    set(CPACK_GENERATOR TGZ)
else()
    set(CPACK_GENERATOR DEB)
endif()
# Each package takes the components it is meant to, all in one (see
# cpack-per-generator.cmake).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_TRIANGLES_BINARY_DIR "${PROJECT_BINARY_DIR}")
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/cpack-per-generator.cmake")
set(CPACK_TRIANGLES_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_TRIANGLES_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/cpack-reproducible.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/cpack-reproducible.cmake")
include(CPack)

# The source release, made from the commit checked out: `dist` leaves
# triangles-VERSION.tar.gz and its .sha256 in the build folder.
add_custom_target(dist
    COMMAND "${CMAKE_COMMAND}" -D "SOURCE=${PROJECT_SOURCE_DIR}"
            -D "PACKAGE=${package_name}" -D "VERSION=${PROJECT_VERSION}"
            -D "OUTPUT=${PROJECT_BINARY_DIR}"
            -P "${CMAKE_CURRENT_LIST_DIR}/dist.cmake"
    VERBATIM)
