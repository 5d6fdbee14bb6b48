# The probe of whether a cross build's programs run natively gives both
# answers: yes for a command that runs and says the probe's line, no for a
# file that is no program of this machine (which execvp hands to /bin/sh as
# a script, as a kernel without 32-bit programs makes of an i386 one), and
# no for one that exits 0 and says nothing.
#
#     cmake -D WORK=DIR -P tests/runs_natively_test.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/runs-natively.cmake")
file(MAKE_DIRECTORY "${WORK}")
# The start of an ELF header of a machine no kernel runs, and an empty file.
string(ASCII 127 69 76 70 1 1 1 elf_start)
file(WRITE "${WORK}/foreign" "${elf_start}(\n")
file(WRITE "${WORK}/silent" "")
foreach(fixture IN ITEMS foreign silent)
    file(CHMOD "${WORK}/${fixture}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()

runs_natively(answer why "${CMAKE_COMMAND}" -E echo "runs natively")
if(NOT answer)
    message(FATAL_ERROR "runs_natively_test: a command that runs is said not to: ${why}")
endif()
foreach(fixture IN ITEMS foreign silent)
    runs_natively(answer why "${WORK}/${fixture}")
    if(answer)
        message(FATAL_ERROR "runs_natively_test: the ${fixture} file is said to run natively")
    endif()
    message(STATUS "runs_natively_test: the ${fixture} file does not run natively: ${why}")
endforeach()
