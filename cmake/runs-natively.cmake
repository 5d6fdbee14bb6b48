# Whether this machine runs a cross build's programs itself: a kernel built
# or booted without 32-bit programs refuses an i386 one with ENOEXEC, which
# execvp (as CMake's execute_process calls it) then hands to /bin/sh as a
# script. A program runs natively only if it says what the probe says.

# runs_natively(OUT WHY COMMAND...): OUT is ON where COMMAND exits 0 having
# printed the probe's line and nothing else; else OFF, and WHY says what it did.
function(runs_natively out why)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE said
        ERROR_VARIABLE complained)
    if(status STREQUAL "0" AND said STREQUAL "runs natively\n")
        set(${out} ON PARENT_SCOPE)
        set(${why} "" PARENT_SCOPE)
    else()
        string(STRIP "${said}${complained}" words)
        set(${out} OFF PARENT_SCOPE)
        set(${why} "the probe ended with '${status}', saying '${words}'" PARENT_SCOPE)
    endif()
endfunction()

# runs_natively_probe(COMPILER FOLDER OUT WHY): builds the probe with the
# target's C COMPILER, statically, in FOLDER, and runs it, as runs_natively.
function(runs_natively_probe compiler folder out why)
    file(MAKE_DIRECTORY "${folder}")
    execute_process(COMMAND "${compiler}" -static -o "${folder}/probe"
                            "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/runs-natively.c"
        RESULT_VARIABLE failed ERROR_VARIABLE complained)
    if(failed)
        set(${out} OFF PARENT_SCOPE)
        set(${why} "${compiler} cannot build the probe: ${complained}" PARENT_SCOPE)
        return()
    endif()
    runs_natively(answer reason "${folder}/probe")
    set(${out} ${answer} PARENT_SCOPE)
    set(${why} "${reason}" PARENT_SCOPE)
endfunction()
