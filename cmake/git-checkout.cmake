# The one place that decides which commit a source folder is. Defines
# git_checkout_commit(source out): the commit checked out in `source` where
# that folder is the top of a git repository of its own, or "" elsewhere:
# not a repository at all, or a folder inside another one, as a release
# tarball unpacked inside an unrelated repository is, whose commits are not
# the source's. And source_commit(source out): that commit, else the one a
# release tarball names in cmake/archived-commit, else "". And
# source_date_epoch(source out): the time a build of `source` dates what it
# makes by, as SOURCE_DATE_EPOCH says it.
#
# Run as a script, it prints the source_commit of SOURCE, or nothing:
#
#     cmake -D SOURCE=DIR -P cmake/git-checkout.cmake
function(git_checkout_commit source out)
    set(${out} "" PARENT_SCOPE)
    execute_process(COMMAND git rev-parse --show-toplevel
        WORKING_DIRECTORY "${source}"
        OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE not_a_repository ERROR_QUIET)
    if(not_a_repository)
        return()
    endif()
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${source}" source)
    if(NOT top STREQUAL source)
        return()
    endif()
    execute_process(COMMAND git rev-parse --verify --quiet HEAD
        WORKING_DIRECTORY "${source}"
        OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed)
        set(${out} "${commit}" PARENT_SCOPE)
    endif()
endfunction()

function(source_commit source out)
    git_checkout_commit("${source}" commit)
    if(NOT commit AND EXISTS "${source}/cmake/archived-commit")
        file(STRINGS "${source}/cmake/archived-commit" archived REGEX "^commit [0-9a-f]+$")
        if(archived MATCHES "^commit ([0-9a-f]+)$")
            set(commit "${CMAKE_MATCH_1}")
        endif()
    endif()
    set(${out} "${commit}" PARENT_SCOPE)
endfunction()

# The caller's SOURCE_DATE_EPOCH; else the time of the commit checked out,
# where the source folder is a repository of its own (a tarball unpacked
# inside another repository must not take that one's time); else the
# commit's time that a release tarball carries; else the day of the first
# release.
function(source_date_epoch source out)
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
        set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
        return()
    endif()
    git_checkout_commit("${source}" commit)
    if(commit)
        execute_process(COMMAND git log -1 --format=%ct "${commit}"
            WORKING_DIRECTORY "${source}"
            OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE failed ERROR_QUIET)
        if(NOT failed AND time MATCHES "^[0-9]+$")
            set(${out} "${time}" PARENT_SCOPE)
            return()
        endif()
    endif()
    file(STRINGS "${source}/cmake/archived-commit" archived REGEX "^time [0-9]+$")
    if(archived MATCHES "^time ([0-9]+)$")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
        return()
    endif()
    set(${out} 1797811200 PARENT_SCOPE)  # 2026-12-21T00:00:00Z
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    source_commit("${SOURCE}" commit)
    if(commit)
        # On standard output, where message() writes to standard error.
        execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${commit}")
    endif()
endif()
