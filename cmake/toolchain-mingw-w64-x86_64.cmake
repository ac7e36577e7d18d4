# Cross build for 64-bit Windows with mingw-w64 (posix thread model), tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KOVRA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KOVRA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOVRA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KOVRA_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${KOVRA_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KOVRA_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# Look for headers and libraries only in the mingw sysroot and in the prefix that
# scripts/windows-deps.sh fills (tinyxml2, kissfft, GoogleTest built for Windows).
if(NOT KOVRA_WINDOWS_DEPS_PREFIX)
    if(DEFINED ENV{KOVRA_WINDOWS_DEPS_PREFIX})
        set(KOVRA_WINDOWS_DEPS_PREFIX "$ENV{KOVRA_WINDOWS_DEPS_PREFIX}")
    else()
        get_filename_component(KOVRA_WINDOWS_DEPS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps" ABSOLUTE)
    endif()
endif()
set(KOVRA_WINDOWS_DEPS_PREFIX "${KOVRA_WINDOWS_DEPS_PREFIX}" CACHE PATH "Prefix of the Windows builds of the dependencies")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KOVRA_WINDOWS_DEPS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${KOVRA_MINGW_TRIPLET} "${KOVRA_WINDOWS_DEPS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees the Windows prefix only, never the host's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${KOVRA_WINDOWS_DEPS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The shipped DLL and every test program must need nothing beyond Windows system DLLs (and our own):
# -static makes the driver pick libstdc++, libgcc and winpthread as archives; the Windows libraries
# are import archives either way, and our own DLLs are linked by the full path of their import library.
set(KOVRA_MINGW_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${KOVRA_MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${KOVRA_MINGW_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${KOVRA_MINGW_STATIC_RUNTIME}")

# One Wine prefix (one registry) per build tree, made on first use.
get_filename_component(KOVRA_WINE_RUN "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${KOVRA_WINE_RUN};--prefix;${CMAKE_BINARY_DIR}/wine-prefix")
