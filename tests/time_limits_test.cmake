# Checks that every test of a build folder has a time limit of its own, the
# GoogleTest cases that CTest discovers included, so that a test that hangs
# fails by name. It reads the tests as CTest lists them, without running any.
#
#     cmake -D CTEST=ctest -D BUILD=DIR -P tests/time_limits_test.cmake
execute_process(COMMAND "${CTEST}" --show-only=json-v1
    WORKING_DIRECTORY "${BUILD}"
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "time_limits_test: ${CTEST} cannot list the tests of ${BUILD}")
endif()
string(JSON count LENGTH "${listing}" tests)
if(count EQUAL 0)
    message(FATAL_ERROR "time_limits_test: ${BUILD} has no tests to check")
endif()
set(unlimited "")
math(EXPR last "${count} - 1")
foreach(test RANGE ${last})
    string(JSON name GET "${listing}" tests ${test} name)
    set(limit 0)
    string(JSON properties ERROR_VARIABLE none LENGTH "${listing}" tests ${test} properties)
    if(NOT none AND properties GREATER 0)
        math(EXPR last_property "${properties} - 1")
        foreach(property RANGE ${last_property})
            string(JSON key GET "${listing}" tests ${test} properties ${property} name)
            if(key STREQUAL "TIMEOUT")
                string(JSON limit GET "${listing}" tests ${test} properties ${property} value)
            endif()
        endforeach()
    endif()
    if(NOT limit GREATER 0)
        list(APPEND unlimited "${name}")
    endif()
endforeach()
if(unlimited)
    list(JOIN unlimited "\n  " names)
    message(FATAL_ERROR "time_limits_test: these tests have no time limit:\n  ${names}")
endif()
message(STATUS "time_limits_test: all ${count} tests have a time limit")
