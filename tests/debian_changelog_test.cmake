# Checks the Debian changelog made of a CHANGELOG.md, against texts written
# out here: a release's opens with its own entry and leaves the Unreleased
# changes out; a snapshot's opens with an UNRELEASED entry of its own
# version, dated by the epoch given, holding those changes, or saying there
# are none.
#
#     cmake -D WORK=FOLDER -P tests/debian_changelog_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/changelog.cmake)

set(maintainer "M <m@example.org>")
set(markdown "${WORK}/CHANGELOG.md")
set(made "${WORK}/changelog")
set(failures 0)

# expect WHAT VERSION EXPECTED: the changelog of `markdown` at VERSION,
# dated 2027-01-03 where it is a snapshot.
function(expect what version expected)
    debian_changelog("${markdown}" "${made}" pkg "${maintainer}" "${version}" 1798934400)
    file(READ "${made}" text)
    if(NOT text STREQUAL expected)
        message(SEND_ERROR "${what}: the changelog is\n${text}\nnot\n${expected}")
    endif()
endfunction()

set(release "pkg (2.0.0) unstable; urgency=medium

  * The newer release,
    on two lines.

 -- M <m@example.org>  Sat, 02 Jan 2027 00:00:00 +0000

pkg (1.0.0) unstable; urgency=medium

  * The older release.

 -- M <m@example.org>  Mon, 21 Dec 2026 00:00:00 +0000
")
set(releases "## 2.0.0 - 2027-01-02

- The newer release,
  on two lines.

## 1.0.0 - 2026-12-21

- The older release.
")
file(WRITE "${markdown}" "# Changelog

## Unreleased

- A change not yet released.

${releases}")
expect("the release" 2.0.0 "${release}")
expect("a snapshot" 2.0.0+git.195.abcdef0 "pkg (2.0.0+git.195.abcdef0) UNRELEASED; urgency=medium

  * A change not yet released.

 -- M <m@example.org>  Sun, 03 Jan 2027 00:00:00 +0000

${release}")
file(WRITE "${markdown}" "# Changelog\n\n${releases}")
expect("a snapshot with no change" 2.0.0+git.195.abcdef0 "pkg (2.0.0+git.195.abcdef0) UNRELEASED; urgency=medium

  * No change a user can see since 2.0.0.

 -- M <m@example.org>  Sun, 03 Jan 2027 00:00:00 +0000

${release}")

# The caller's SOURCE_DATE_EPOCH is as it was after a snapshot's entry is
# dated: unset stays unset, as the compilers of later checks (zig's among
# them) refuse it empty, and a value stays that value.
unset(ENV{SOURCE_DATE_EPOCH})
debian_changelog("${markdown}" "${made}" pkg "${maintainer}" 2.0.0+git.195.abcdef0 1798934400)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    message(SEND_ERROR "SOURCE_DATE_EPOCH, unset before, is '$ENV{SOURCE_DATE_EPOCH}' after")
endif()
set(ENV{SOURCE_DATE_EPOCH} 7)
debian_changelog("${markdown}" "${made}" pkg "${maintainer}" 2.0.0+git.195.abcdef0 1798934400)
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "7")
    message(SEND_ERROR "SOURCE_DATE_EPOCH, 7 before, is '$ENV{SOURCE_DATE_EPOCH}' after")
endif()
