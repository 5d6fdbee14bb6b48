# Read by cpack for each package it makes: what goes into that kind.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_COMPONENTS_ALL Unspecified debian)
endif()
