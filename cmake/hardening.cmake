# triangles_hardening: the hardening Debian builds its packages with, for the
# programs and everything linked with them. A flag is passed only where it
# applies, and a flag the toolchain does not take is left out:
# control-flow protection is x86's; relro and immediate binding are ELF's,
# and so is -static-pie, which a Mach-O or PE linker may take and ignore;
# neither mingw-w64 nor WASI's C library has fortified calls, which are
# glibc's.
#
# With TRIANGLES_HARDENING off, as for a distribution that hardens with
# flags of its own, it adds nothing; and a _FORTIFY_SOURCE that the caller's
# flags define is left as they define it.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(TRIANGLES_HARDENING "Harden the programs as Debian does, with the project's own flags" ON)

add_library(triangles_hardening INTERFACE)

set(hardening_flags -fstack-protector-strong)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
    list(APPEND hardening_flags -fcf-protection)
endif()
# Stack clash protection is for the guard page below an ELF system's stack:
# Windows probes every page of a large stack frame itself (and mingw-w64's
# GCC 12 stops with an internal error on a function with a large frame
# built with the flag), and clang for macOS takes the flag and ignores it,
# saying so.
if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    list(APPEND hardening_flags -fstack-clash-protection)
endif()
if(NOT TRIANGLES_HARDENING)
    set(hardening_flags "")
endif()
# Each flag goes to the link as well: where the protector's runtime is a
# library of its own (libssp for mingw-w64), the compiler driver adds it.
foreach(flag IN LISTS hardening_flags)
    string(MAKE_C_IDENTIFIER "triangles_cxx${flag}" have_flag)
    set(CMAKE_REQUIRED_LINK_OPTIONS "${flag}")
    check_cxx_compiler_flag("${flag}" ${have_flag})
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(${have_flag})
        target_compile_options(triangles_hardening INTERFACE "${flag}")
        target_link_options(triangles_hardening INTERFACE "${flag}")
    endif()
endforeach()

# The fortified calls need the optimizer, which a debug build goes without;
# the sanitizers check those calls in their own way, and a fortified call
# would go around them. TRIANGLES_FORTIFIED says whether the programs have
# them, from either side.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
set(caller_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
if(caller_flags MATCHES "-D *_FORTIFY_SOURCE")
    set(TRIANGLES_FORTIFIED OFF)
    if(caller_flags MATCHES "-D *_FORTIFY_SOURCE=[1-9]")
        set(TRIANGLES_FORTIFIED ON)
    endif()
elseif(NOT TRIANGLES_HARDENING OR WIN32 OR WASI OR TRIANGLES_SANITIZE OR build_type STREQUAL "DEBUG")
    set(TRIANGLES_FORTIFIED OFF)
else()
    set(TRIANGLES_FORTIFIED ON)
    target_compile_definitions(triangles_hardening INTERFACE _FORTIFY_SOURCE=2)
endif()

if(TRIANGLES_HARDENING)
    check_pie_supported(LANGUAGES C CXX)
    set_target_properties(triangles_hardening PROPERTIES INTERFACE_POSITION_INDEPENDENT_CODE ON)

    # Two flags, as Debian passes them: its build-log checker does not read
    # the combined -Wl,-z,relro,-z,now.
    if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
        check_linker_flag(CXX "LINKER:-z,relro,-z,now" triangles_link_relro_now)
    endif()
    if(triangles_link_relro_now)
        target_link_options(triangles_hardening INTERFACE "LINKER:-z,relro" "LINKER:-z,now")
    endif()
endif()

# How a program is linked statically: for ELF, position-independent where
# the C library can start such a program, else at a fixed address; a
# Mach-O program always links the system's library, and is linked as it
# is. The flag goes with the libraries, at the end of the link line, where
# it overrides the -pie that a position-independent program is linked with.
add_library(triangles_static INTERFACE)
if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    check_linker_flag(CXX -static-pie triangles_link_static_pie)
endif()
if(triangles_link_static_pie)
    target_link_libraries(triangles_static INTERFACE -static-pie)
    # clang takes -static-pie in place of the -pie before it, and says so.
    target_link_options(triangles_static INTERFACE
        $<$<CXX_COMPILER_ID:Clang>:-Wno-unused-command-line-argument>)
elseif(NOT APPLE)
    target_link_libraries(triangles_static INTERFACE -static)
endif()
