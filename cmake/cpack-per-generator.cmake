# Read by cpack for each package it makes: what goes into that kind. The
# Debian package carries its own copyright file and changelog in place of
# LICENSE; an archive carries LICENSE, the manuals as text and a README,
# installed with the programs into its one folder.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_COMPONENTS_ALL Unspecified debian)
else()
    set(CPACK_INSTALL_CMAKE_PROJECTS
        "${CPACK_TRIANGLES_BINARY_DIR};${CPACK_PACKAGE_NAME};Unspecified;/"
        "${CPACK_TRIANGLES_BINARY_DIR};${CPACK_PACKAGE_NAME};archive;/")
endif()
