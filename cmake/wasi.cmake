# A cross build for WebAssembly with WASI, whose C library (wasi-libc) is not
# Linux's, with clang and libc++, and without exceptions, which this libc++
# is built without. The programs run under node's WASI, which
# tests/wasi_run.mjs starts them with.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# CMake of this release does not know the system: its platform file is ours.
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")

set(triple wasm32-wasi)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(CMAKE_CXX_FLAGS_INIT -fno-exceptions)
# A program is one module, with nothing to load at run time.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH /usr/lib/${triple} /usr/include/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TRIANGLES_NODE node NO_CMAKE_FIND_ROOT_PATH)
if(TRIANGLES_NODE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${TRIANGLES_NODE}" "${CMAKE_CURRENT_LIST_DIR}/../tests/wasi_run.mjs")
endif()
