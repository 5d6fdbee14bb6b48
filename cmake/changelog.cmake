# CHANGELOG.md, read as the packages and the man pages need it. Its
# releases are headed "## VERSION - YYYY-MM-DD" and hold "- " items,
# continued on lines indented by two blanks; above the newest release an
# entry "## Unreleased" may gather the changes made since, which belong to
# no release yet: only a snapshot's package changelog holds them.
#
# Included, it defines changelog_newest_release() and debian_changelog().
# Run as a script, it checks that the newest release is the version given:
#
#     cmake -D CHANGELOG=CHANGELOG.md -D VERSION=1.0.0 -P cmake/changelog.cmake

# The version and the date of the newest release in `markdown`, or "" when
# it has none.
function(changelog_newest_release markdown version date)
    file(STRINGS "${markdown}" headings REGEX "^## [^ ]+ - ")
    set(${version} "" PARENT_SCOPE)
    set(${date} "" PARENT_SCOPE)
    if(headings)
        list(GET headings 0 heading)
        if(heading MATCHES "^## ([^ ]+) - (.+)$")
            set(${version} "${CMAKE_MATCH_1}" PARENT_SCOPE)
            set(${date} "${CMAKE_MATCH_2}" PARENT_SCOPE)
        endif()
    endif()
endfunction()

# RFC 5322's form of the date YYYY-MM-DD at midnight UTC, as a Debian
# changelog's trailer line wants it.
function(changelog_rfc5322_date iso out)
    if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
        message(FATAL_ERROR "changelog: not a date of the form YYYY-MM-DD: '${iso}'")
    endif()
    math(EXPR year "${CMAKE_MATCH_1}")
    math(EXPR month "${CMAKE_MATCH_2}")
    math(EXPR day "${CMAKE_MATCH_3}")
    # Zeller's congruence, with January and February as months 13 and 14 of
    # the year before; 0 is a Saturday.
    set(y ${year})
    set(m ${month})
    if(m LESS 3)
        math(EXPR m "${m} + 12")
        math(EXPR y "${y} - 1")
    endif()
    math(EXPR weekday "(${day} + (13 * (${m} + 1)) / 5 + ${y} + ${y} / 4 - ${y} / 100 + ${y} / 400) % 7")
    set(weekdays Sat Sun Mon Tue Wed Thu Fri)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(GET weekdays ${weekday} weekday_name)
    math(EXPR month_index "${month} - 1")
    list(GET months ${month_index} month_name)
    set(${out} "${weekday_name}, ${CMAKE_MATCH_3} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# Writes `markdown` to `output` in the form of a Debian changelog for the
# package `package` at `version`, each entry signed by `maintainer` ("NAME
# <ADDRESS>"). A version that is no release's, as VERSION+git.PLACE.HASH, is a
# snapshot: it opens with an entry of its own, UNRELEASED as Debian's
# snapshots are, holding the Unreleased changes and dated by `epoch`, the
# seconds since 1970 that SOURCE_DATE_EPOCH would give.
function(debian_changelog markdown output package maintainer version epoch)
    changelog_newest_release("${markdown}" newest newest_date)
    set(text "")
    set(open_entry "")
    set(items 0)
    if(NOT version STREQUAL newest)
        # string(TIMESTAMP) gives SOURCE_DATE_EPOCH's time where it is set;
        # the caller's is put back as it was, or taken away again, lest
        # the compilers of later checks meet it empty.
        set(saved "$ENV{SOURCE_DATE_EPOCH}")
        set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
        string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
        if(saved STREQUAL "")
            unset(ENV{SOURCE_DATE_EPOCH})
        else()
            set(ENV{SOURCE_DATE_EPOCH} "${saved}")
        endif()
        string(APPEND text "${package} (${version}) UNRELEASED; urgency=medium\n\n")
        set(open_entry "\n -- ${maintainer}  ${date}\n\n")
    endif()
    file(STRINGS "${markdown}" lines)
    foreach(line IN LISTS lines)
        if(line MATCHES "^## ([^ ]+) - (.+)$")
            if(open_entry AND items EQUAL 0)
                string(APPEND text "  * No change a user can see since ${newest}.\n")
            endif()
            string(APPEND text "${open_entry}")
            changelog_rfc5322_date("${CMAKE_MATCH_2}" date)
            string(APPEND text "${package} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
            set(open_entry "\n -- ${maintainer}  ${date}\n\n")
            set(items 0)
        elseif(open_entry AND line MATCHES "^- (.*)$")
            string(APPEND text "  * ${CMAKE_MATCH_1}\n")
            math(EXPR items "${items} + 1")
        elseif(open_entry AND line MATCHES "^  (.*)$")
            string(APPEND text "    ${CMAKE_MATCH_1}\n")
        endif()
    endforeach()
    string(REGEX REPLACE "\n\n$" "\n" open_entry "${open_entry}")
    file(WRITE "${output}" "${text}${open_entry}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    changelog_newest_release("${CHANGELOG}" newest date)
    if(NOT newest STREQUAL VERSION)
        message(FATAL_ERROR
            "the newest entry of ${CHANGELOG} is for version '${newest}', the project's is ${VERSION}")
    endif()
endif()
