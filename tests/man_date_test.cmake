# Checks that a man page, as groff renders it, is dated with the newest
# release of the changelog: its last line, the footer, names the version
# and the date of that release.
#
#     cmake -D GROFF=groff -D PAGE=build/man/ascend.1 -D CHANGELOG=CHANGELOG.md -P tests/man_date_test.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/changelog.cmake")
changelog_newest_release("${CHANGELOG}" version date)
if(NOT date)
    message(FATAL_ERROR "man_date_test: ${CHANGELOG} has no release")
endif()
execute_process(COMMAND "${GROFF}" -man -Tascii -P-c "${PAGE}"
    OUTPUT_VARIABLE rendered RESULT_VARIABLE failed ERROR_QUIET)
if(failed)
    message(FATAL_ERROR "man_date_test: ${GROFF} cannot render ${PAGE}")
endif()
string(STRIP "${rendered}" rendered)
string(REGEX REPLACE ".*\n" "" footer "${rendered}")
if(NOT footer MATCHES "^triangles ${version} +${date} ")
    message(FATAL_ERROR "man_date_test: ${PAGE} ends '${footer}', "
        "not with version ${version} and date ${date}, the newest release of ${CHANGELOG}")
endif()
