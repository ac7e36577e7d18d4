# Windows (mingw-w64) parts of the build: dependencies, DLL naming, test set-up under Wine and
# checks of what the shipped binaries export and import.
#
# Included from the top-level CMakeLists.txt under if(WIN32), with the toolchain file
# cmake/toolchain-mingw-w64-x86_64.cmake. The same file also runs in script mode (cmake -P) for
# the post-build DLL copy and the binary checks; see the end of the file.

if(NOT CMAKE_SCRIPT_MODE_FILE)

# --- Dependencies: the Windows builds made by scripts/windows-deps.sh -----------------------------
if(NOT EXISTS "${KOVRA_WINDOWS_DEPS_PREFIX}/lib/cmake/tinyxml2")
  message(FATAL_ERROR
    "No Windows build of tinyxml2 in '${KOVRA_WINDOWS_DEPS_PREFIX}'. "
    "Run scripts/windows-deps.sh (or scripts/build-windows.sh) first, "
    "or point KOVRA_WINDOWS_DEPS_PREFIX at the prefix it filled.")
endif()
find_package(tinyxml2 CONFIG REQUIRED)
add_library(kovra_tinyxml2 INTERFACE)
target_link_libraries(kovra_tinyxml2 INTERFACE tinyxml2::tinyxml2)

# The engine's FFT (float) and matrix library. Eigen is headers only, so the host's copy serves.
find_package(kissfft CONFIG REQUIRED)
add_library(kovra_kissfft INTERFACE)
target_link_libraries(kovra_kissfft INTERFACE kissfft::kissfft-float)
find_path(KOVRA_EIGEN3_INCLUDE_DIR NAMES Eigen/Core PATHS /usr/include/eigen3 NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT KOVRA_EIGEN3_INCLUDE_DIR)
  message(FATAL_ERROR "Eigen headers not found in /usr/include/eigen3 (install the Debian package libeigen3-dev)")
endif()
add_library(kovra_eigen INTERFACE)
target_include_directories(kovra_eigen SYSTEM INTERFACE ${KOVRA_EIGEN3_INCLUDE_DIR})
# kwd's --json output. nlohmann-json is headers only, so the host's copy serves; it lies in /usr/include
# beside the host's C library, so only its own folder is linked into the build tree.
find_path(KOVRA_NLOHMANN_JSON_DIR NAMES nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT KOVRA_NLOHMANN_JSON_DIR)
  message(FATAL_ERROR "nlohmann-json headers not found in /usr/include (install the Debian package nlohmann-json3-dev)")
endif()
set(KOVRA_HOST_HEADERS "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${KOVRA_HOST_HEADERS}")
file(CREATE_LINK "${KOVRA_NLOHMANN_JSON_DIR}/nlohmann" "${KOVRA_HOST_HEADERS}/nlohmann" SYMBOLIC)
add_library(kovra_nlohmann_json INTERFACE)
target_include_directories(kovra_nlohmann_json SYSTEM INTERFACE "${KOVRA_HOST_HEADERS}")
# zlib (the images' CRC) linked in, so no zlib DLL ships beside the engine.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# On Windows the platform is the system itself: kovra_platform stands for its import libraries,
# so the platform tests run against the real registry, COM streams and Media Foundation.
add_library(kovra_platform INTERFACE)
target_link_libraries(kovra_platform INTERFACE ole32 advapi32 mfplat mfuuid uuid)

# Windows names DLLs without the "lib" prefix (KovraVoVorImplMultiPA.dll, KovraWovSDK.dll);
# the import libraries keep theirs (libKovraVoVorImplMultiPA.dll.a).
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_SHARED_MODULE_PREFIX "")

# Wine is found at run time by scripts/wine-run.sh; say so now rather than at the first test.
if(NOT EXISTS /usr/lib/wine/wine64)
  find_program(KOVRA_WINE64 NAMES wine64 wine)
  if(NOT KOVRA_WINE64)
    message(WARNING "wine64 not found: the Windows tests will not run (install the Debian package wine64)")
  endif()
endif()

find_program(KOVRA_MINGW_OBJDUMP NAMES ${KOVRA_MINGW_TRIPLET}-objdump x86_64-w64-mingw32-objdump REQUIRED)
find_program(KOVRA_MINGW_CXXFILT NAMES ${KOVRA_MINGW_TRIPLET}-c++filt x86_64-w64-mingw32-c++filt c++filt REQUIRED)

# The project's own DLLs; every test executable gets a copy of each beside it, also those it
# loads at run time rather than through its import table, unless it links a DLL of the same name.
set(KOVRA_WINDOWS_OWN_DLL_TARGETS KovraVoVorImplMultiPA KovraWovSDK)

# One Wine prefix is one registry: tests that read or change registry values would see each
# other's settings, and nearly every test creates an adapter, which reads them. So the Windows
# tests take one lock and run one after another.
set(KOVRA_WINDOWS_REGISTRY_LOCK kovra_wine_registry)

# kovra_windows_test_setup(<test executable target> [DLLS <dll targets...>])
# Called by kovra_add_gtest for each test executable when cross-compiling.
function(kovra_windows_test_setup target)
  cmake_parse_arguments(ARG "" "" "DLLS" ${ARGN})
  set(dlls "$<TARGET_RUNTIME_DLLS:${target}>")
  foreach(dll IN LISTS KOVRA_WINDOWS_OWN_DLL_TARGETS ARG_DLLS)
    if(TARGET ${dll})
      get_target_property(type ${dll} TYPE)
      if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
        add_dependencies(${target} ${dll})
        list(APPEND dlls "$<TARGET_FILE:${dll}>")
      endif()
    endif()
  endforeach()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DKOVRA_COPY_DLLS=$<JOIN:${dlls},|>" "-DKOVRA_COPY_TO=$<TARGET_FILE_DIR:${target}>"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    VERBATIM)
  set_tests_properties(${target} PROPERTIES
    RESOURCE_LOCK ${KOVRA_WINDOWS_REGISTRY_LOCK}
    TIMEOUT 600)
endfunction()

# At the end of the top-level directory, when every target exists: check the binaries.
function(kovra_windows_add_binary_checks)
  set(binaries "")
  set(own_dlls "")
  set(pending "${CMAKE_SOURCE_DIR}")
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
        list(APPEND binaries "$<TARGET_FILE:${target}>")
        list(APPEND own_dlls "$<TARGET_FILE_NAME:${target}>")
      elseif(type STREQUAL "EXECUTABLE")
        list(APPEND binaries "$<TARGET_FILE:${target}>")
      endif()
    endforeach()
  endwhile()
  if(NOT binaries OR NOT KOVRA_BUILD_TESTS)
    return()
  endif()

  add_test(NAME windows_binaries_import_only_system_dlls
    COMMAND ${CMAKE_COMMAND}
      -DKOVRA_CHECK=imports
      -DOBJDUMP=${KOVRA_MINGW_OBJDUMP}
      "-DBINARIES=$<JOIN:${binaries},|>"
      "-DOWN_DLLS=$<JOIN:${own_dlls},|>"
      -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")

  if(TARGET KovraVoVorImplMultiPA)
    add_test(NAME windows_adapter_exports_only_the_boundary
      COMMAND ${CMAKE_COMMAND}
        -DOBJDUMP=${KOVRA_MINGW_OBJDUMP}
        -DCXXFILT=${KOVRA_MINGW_CXXFILT}
        -DLIBRARY=$<TARGET_FILE:KovraVoVorImplMultiPA>
        "-DEXPECTED=${KOVRA_ADAPTER_EXPORTS}"
        -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckExports.cmake")
  endif()
endfunction()
cmake_language(DEFER CALL kovra_windows_add_binary_checks)

return()
endif()

# ==== Script mode ================================================================================
cmake_policy(VERSION 3.25)

# Post-build: copy the DLLs a test executable loads next to it (Windows looks there first).
# The first DLL of a name wins: the ones the executable links come first, so a stand-in that
# takes a shipped DLL's name (a scripted engine) is not overwritten by the shipped one.
if(DEFINED KOVRA_COPY_TO)
  string(REPLACE "|" ";" dlls "${KOVRA_COPY_DLLS}")
  set(copied "")
  foreach(dll IN LISTS dlls)
    get_filename_component(name "${dll}" NAME)
    string(TOLOWER "${name}" key)
    if(key IN_LIST copied)
      continue()
    endif()
    list(APPEND copied "${key}")
    get_filename_component(from "${dll}" REALPATH)
    get_filename_component(to "${KOVRA_COPY_TO}/${name}" REALPATH)
    if(NOT from STREQUAL to)
      file(COPY_FILE "${from}" "${to}" ONLY_IF_DIFFERENT)
    endif()
  endforeach()
  return()
endif()

# The DLL names a PE file imports, as objdump -p lists them.
function(kovra_pe_imports file out)
  execute_process(COMMAND "${OBJDUMP}" -p "${file}" OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump -p failed on ${file}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${listing}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: " "" name "${line}")
    string(STRIP "${name}" name)
    list(APPEND names "${name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Every binary imports only Windows system DLLs and our own: the compiler runtime
# (libstdc++, libgcc, winpthread) is linked in statically, so nothing else needs shipping.
if(KOVRA_CHECK STREQUAL "imports")
  set(system_dlls
    kernel32.dll kernelbase.dll ntdll.dll msvcrt.dll ucrtbase.dll advapi32.dll ole32.dll oleaut32.dll
    combase.dll user32.dll shell32.dll shlwapi.dll mfplat.dll mf.dll mfreadwrite.dll propsys.dll
    ws2_32.dll bcrypt.dll crypt32.dll version.dll winmm.dll)
  string(REPLACE "|" ";" binaries "${BINARIES}")
  string(REPLACE "|" ";" own "${OWN_DLLS}")
  string(TOLOWER "${own}" own)
  set(failures "")
  foreach(binary IN LISTS binaries)
    kovra_pe_imports("${binary}" imports)
    get_filename_component(name "${binary}" NAME)
    message(STATUS "${name}: ${imports}")
    foreach(import IN LISTS imports)
      string(TOLOWER "${import}" lower)
      if(lower IN_LIST system_dlls OR lower IN_LIST own OR lower MATCHES "^api-ms-win-")
        continue()
      endif()
      list(APPEND failures "${name} imports ${import}")
    endforeach()
  endforeach()
  if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "imports beyond Windows system DLLs and our own:\n  ${text}")
  endif()
  message(STATUS "imports as expected")
  return()
endif()

message(FATAL_ERROR "KovraWindows.cmake in script mode needs KOVRA_COPY_TO or KOVRA_CHECK=imports")
