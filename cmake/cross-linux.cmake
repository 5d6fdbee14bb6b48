# A cross build for Linux on another CPU family, with Debian's cross
# compilers, and the tests run under qemu-user. The preset names the GNU
# triple of the target in TRIANGLES_CROSS_TRIPLE; what follows from it is
# in the table below: the machine as `uname -m` says it there (which names
# the portable archive), the Debian architecture, the emulator, and the
# machine that may run the target's programs itself, if any: there a probe
# says whether this one does (a kernel may be built or booted without
# 32-bit programs), and the emulator runs them where it does not.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TRIANGLES_CROSS_TRIPLE TRIANGLES_CROSS_RUNS_NATIVELY)
if(NOT TRIANGLES_CROSS_TRIPLE)
    message(FATAL_ERROR "cross-linux.cmake needs TRIANGLES_CROSS_TRIPLE, the target's GNU triple")
endif()

#   triple                 machine  Debian architecture  qemu-user     run natively on
set(triangles_cross_targets
    i686-linux-gnu         i686     i386                 qemu-i386     x86_64
    aarch64-linux-gnu      aarch64  arm64                qemu-aarch64  -
    arm-linux-gnueabihf    armv7l   armhf                qemu-arm      -
    s390x-linux-gnu        s390x    s390x                qemu-s390x    -
    powerpc64le-linux-gnu  ppc64le  ppc64el              qemu-ppc64le  -
    riscv64-linux-gnu      riscv64  riscv64              qemu-riscv64  -)
list(FIND triangles_cross_targets "${TRIANGLES_CROSS_TRIPLE}" index)
if(index LESS 0)
    message(FATAL_ERROR "cross-linux.cmake: no such target in its table: ${TRIANGLES_CROSS_TRIPLE}")
endif()
math(EXPR machine_index "${index} + 1")
math(EXPR architecture_index "${index} + 2")
math(EXPR emulator_index "${index} + 3")
math(EXPR native_index "${index} + 4")
list(GET triangles_cross_targets ${machine_index} machine)
list(GET triangles_cross_targets ${architecture_index} TRIANGLES_DEBIAN_ARCHITECTURE)
list(GET triangles_cross_targets ${emulator_index} emulator)
list(GET triangles_cross_targets ${native_index} native_on)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR "${machine}")
set(CMAKE_C_COMPILER "${TRIANGLES_CROSS_TRIPLE}-gcc")
set(CMAKE_CXX_COMPILER "${TRIANGLES_CROSS_TRIPLE}-g++")

set(CMAKE_FIND_ROOT_PATH "/usr/${TRIANGLES_CROSS_TRIPLE}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Asked once, at the first configure: a try_compile is given the answer.
# Set TRIANGLES_CROSS_RUNS_NATIVELY to OFF to run the tests under the
# emulator all the same.
if(NOT DEFINED TRIANGLES_CROSS_RUNS_NATIVELY)
    set(runs_natively OFF)
    if(native_on STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
        include("${CMAKE_CURRENT_LIST_DIR}/runs-natively.cmake")
        runs_natively_probe("${CMAKE_C_COMPILER}" "${CMAKE_BINARY_DIR}/CMakeFiles/runs-natively"
                            runs_natively why)
        if(runs_natively)
            message(STATUS "The ${machine} programs run natively here")
        else()
            message(STATUS "The ${machine} programs run under ${emulator} here: ${why}")
        endif()
    endif()
    set(TRIANGLES_CROSS_RUNS_NATIVELY ${runs_natively} CACHE BOOL
        "Whether this machine runs the target's programs itself, without the emulator")
endif()
if(TRIANGLES_CROSS_RUNS_NATIVELY)
    set(emulator "")
endif()

if(emulator)
    # The target's own dynamic loader and libraries are where the cross
    # compiler's packages put them.
    find_program(TRIANGLES_QEMU "${emulator}" REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${TRIANGLES_QEMU};-L;/usr/${TRIANGLES_CROSS_TRIPLE}")
endif()
