# Defines git_checkout_commit(source out): the commit checked out in
# `source` where that folder is the top of a git repository of its own, or
# "" elsewhere: not a repository at all, or a folder inside another one, as
# a release tarball unpacked inside an unrelated repository is, whose
# commits are not the source's.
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
