# The version a build names itself by, wherever the version appears (the
# packages, the archives, the source release, the man pages): the project's
# VERSION where the source is the commit tagged vVERSION, and otherwise
# VERSION+git.PLACE.HASH: PLACE, the commit's place in the history (how many
# commits it is built on, itself among them), and the first seven digits of
# its hash. Debian orders such a version above VERSION and below the next
# release, and two of them by their place, as the history does. It holds
# no date: longer, it would run into the date in the man pages' footer at
# 80 columns. The same from a clone and from the release tarball, which
# carries its commit and how git describes it in cmake/archived-commit, and
# its place in archived-place beside it; a source with neither is VERSION.
#
# Included, it defines build_version(source version out) and
# history_place(source out). Run as a script, it prints the version SOURCE
# names itself by:
#
#     cmake -D SOURCE=DIR -D VERSION=1.0.0 -P cmake/version.cmake
include(${CMAKE_CURRENT_LIST_DIR}/git-checkout.cmake)

function(build_version source version out)
    set(${out} "${version}" PARENT_SCOPE)
    git_checkout_commit("${source}" commit)
    if(commit)
        execute_process(COMMAND git rev-parse --verify --quiet "refs/tags/v${version}^{commit}"
            WORKING_DIRECTORY "${source}"
            OUTPUT_VARIABLE tagged OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        set(is_tag OFF)
        if(tagged STREQUAL commit)
            set(is_tag ON)
        endif()
    elseif(EXISTS "${source}/cmake/archived-commit")
        file(STRINGS "${source}/cmake/archived-commit" lines)
        foreach(line IN LISTS lines)
            if(line MATCHES "^commit ([0-9a-f]+)$")
                set(commit "${CMAKE_MATCH_1}")
            elseif(line MATCHES "^described (.*)$")
                set(described "${CMAKE_MATCH_1}")
            endif()
        endforeach()
        set(is_tag OFF)
        if(described STREQUAL "v${version}")
            set(is_tag ON)
        endif()
    endif()
    if(NOT commit OR is_tag)
        return()
    endif()
    string(SUBSTRING "${commit}" 0 7 short)
    history_place("${source}" place)
    if(place)
        set(${out} "${version}+git.${place}.${short}" PARENT_SCOPE)
    else()
        set(${out} "${version}+git.${short}" PARENT_SCOPE)
    endif()
endfunction()

# The place in the history of the commit `source` is: in a clone, how many
# commits HEAD is built on, itself among them (a shallow clone, which has
# lost the count, is said); from a release tarball, what dist wrote; else "".
function(history_place source out)
    set(${out} "" PARENT_SCOPE)
    git_checkout_commit("${source}" commit)
    if(commit)
        execute_process(COMMAND git rev-parse --is-shallow-repository
            WORKING_DIRECTORY "${source}" OUTPUT_VARIABLE shallow OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(shallow STREQUAL "true")
            message(WARNING "${source} is a shallow clone, which cannot count the commits its "
                "version's place in the history is: git fetch --unshallow mends it")
            return()
        endif()
        execute_process(COMMAND git rev-list --count HEAD
            WORKING_DIRECTORY "${source}" OUTPUT_VARIABLE place OUTPUT_STRIP_TRAILING_WHITESPACE)
    elseif(EXISTS "${source}/cmake/archived-place")
        file(STRINGS "${source}/cmake/archived-place" place LIMIT_COUNT 1 REGEX "^[0-9]+$")
    endif()
    if(place MATCHES "^[0-9]+$")
        set(${out} "${place}" PARENT_SCOPE)
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    build_version("${SOURCE}" "${VERSION}" named)
    # On standard output, where message() writes to standard error.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${named}")
endif()
