# triangles_hardening: the hardening Debian builds its packages with, for the
# programs and everything linked with them. A flag the toolchain does not
# take is left out: mingw-w64 has no stack clash protection, and neither
# the PE linker nor the fortified calls of glibc exist for Windows.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

add_library(triangles_hardening INTERFACE)

foreach(flag IN ITEMS -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "triangles_cxx${flag}" have_flag)
    check_cxx_compiler_flag("${flag}" ${have_flag})
    if(${have_flag})
        target_compile_options(triangles_hardening INTERFACE "${flag}")
    endif()
endforeach()

# The fortified calls need the optimizer, which a debug build goes without;
# the sanitizers check those calls in their own way, and a fortified call
# would go around them.
if(NOT WIN32 AND NOT TRIANGLES_SANITIZE)
    target_compile_definitions(triangles_hardening INTERFACE
        $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()

check_pie_supported(LANGUAGES CXX)
set_target_properties(triangles_hardening PROPERTIES INTERFACE_POSITION_INDEPENDENT_CODE ON)

check_linker_flag(CXX "LINKER:-z,relro,-z,now" triangles_link_relro_now)
if(triangles_link_relro_now)
    target_link_options(triangles_hardening INTERFACE "LINKER:-z,relro,-z,now")
endif()

# How a program is linked statically: position-independent where the C
# library can start such a program, else at a fixed address. The flag goes
# with the libraries, at the end of the link line, where it overrides the
# -pie that a position-independent program is linked with.
add_library(triangles_static INTERFACE)
check_linker_flag(CXX -static-pie triangles_link_static_pie)
if(triangles_link_static_pie)
    target_link_libraries(triangles_static INTERFACE -static-pie)
else()
    target_link_libraries(triangles_static INTERFACE -static)
endif()
