# The programs, named once; everything else takes them from here. Each is
# NAME.cpp in src, its main, with its row rule, NAME::row, in NAME.hpp beside
# it; what only it has beside that is its man page's words, in
# man/pages.cmake, and what it draws, in the tests' table of drawings,
# tests/drawings.txt.
#
# Run as a script, it prints them, one a line:
#
#     cmake -P cmake/programs.cmake
set(TRIANGLES_PROGRAMS ascend descend)

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    # On standard output, where message() writes to standard error.
    foreach(program IN LISTS TRIANGLES_PROGRAMS)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${program}")
    endforeach()
endif()
