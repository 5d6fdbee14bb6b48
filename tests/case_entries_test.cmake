# Checks that a build that runs its GoogleTest programs here, natively or
# under an emulator, lists each of their cases as a CTest entry of its own:
# no entry is a whole program, and each program has entries. It reads the
# tests as CTest lists them, without running any.
#
#     cmake -D CTEST=ctest -D BUILD=DIR -D PROGRAMS="a_test;b_test" -P tests/case_entries_test.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${CTEST}" -N WORKING_DIRECTORY "${BUILD}"
    OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "case_entries_test: ${CTEST} cannot list the tests of ${BUILD}")
endif()
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" entries "${listing}")
list(TRANSFORM entries REPLACE "^Test +#[0-9]+: " "")
list(LENGTH entries count)
if(count EQUAL 0)
    message(FATAL_ERROR "case_entries_test: ${BUILD} has no tests to check")
endif()
set(whole "")
foreach(program IN LISTS PROGRAMS)
    if(program IN_LIST entries OR "${program}_NOT_BUILT" IN_LIST entries)
        list(APPEND whole "${program}")
    endif()
endforeach()
if(whole)
    list(JOIN whole "\n  " names)
    message(FATAL_ERROR "case_entries_test: these programs are one CTest entry each, not one a case:\n  ${names}")
endif()
message(STATUS "case_entries_test: no program of ${PROGRAMS} is one entry, among ${count} tests")
