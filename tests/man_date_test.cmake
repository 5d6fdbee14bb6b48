# Checks that a man page, as groff renders it, is dated with the newest
# release of the changelog: its last line, the footer, names the version
# and the date of that release. The release is read here from the
# changelog's first heading of the form "## VERSION - YYYY-MM-DD", not asked
# of the build.
#
#     cmake -D GROFF=groff -D PAGE=build/man/NAME.1 -D CHANGELOG=CHANGELOG.md -P tests/man_date_test.cmake
set(date_form "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]")
file(STRINGS "${CHANGELOG}" releases REGEX "^## [0-9]+\\.[0-9]+\\.[0-9]+ - ${date_form}$")
if(NOT releases)
    message(FATAL_ERROR "man_date_test: ${CHANGELOG} has no release")
endif()
list(GET releases 0 newest)
string(REGEX REPLACE "^## ([^ ]+) - (.+)$" "\\1;\\2" newest "${newest}")
list(GET newest 0 version)
list(GET newest 1 date)
execute_process(COMMAND "${GROFF}" -man -Tascii -P-c "${PAGE}"
    OUTPUT_VARIABLE rendered RESULT_VARIABLE failed ERROR_QUIET)
if(failed)
    message(FATAL_ERROR "man_date_test: ${GROFF} cannot render ${PAGE}")
endif()
string(STRIP "${rendered}" rendered)
string(REGEX REPLACE ".*\n" "" footer "${rendered}")
string(REPLACE "." "\\." version_pattern "${version}")
# A build of a commit past the release's tag names the commit after the
# version.
if(NOT footer MATCHES "^triangles ${version_pattern}(\\+git\\.([0-9]+\\.)?[0-9a-f]+)? +${date} ")
    message(FATAL_ERROR "man_date_test: ${PAGE} ends '${footer}', "
        "not with version ${version} and date ${date}, the newest release of ${CHANGELOG}")
endif()
