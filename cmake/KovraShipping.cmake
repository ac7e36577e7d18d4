# What an OEM ships from the Windows build: version resources in both DLLs and kwd.exe, and a
# folder build/windows/ship/ with the release binaries stripped, their debug information in
# separate .debug files named by a debuglink, the registry settings (.reg) and the packs.
# Included from the top-level CMakeLists.txt under WIN32, after every target exists.

enable_language(RC)
find_program(KOVRA_MINGW_OBJCOPY NAMES ${KOVRA_MINGW_TRIPLET}-objcopy x86_64-w64-mingw32-objcopy REQUIRED)

# kovra_version_resource(<target> <file name> <description> <VFT_DLL|VFT_APP>)
function(kovra_version_resource target file_name description file_type)
  set(KOVRA_RC_FILE_NAME "${file_name}")
  set(KOVRA_RC_INTERNAL_NAME "${target}")
  set(KOVRA_RC_DESCRIPTION "${description}")
  set(KOVRA_RC_FILE_TYPE "${file_type}")
  set(rc "${CMAKE_BINARY_DIR}/version-resources/${target}.rc")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/VersionResource.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
endfunction()

set(KOVRA_SHIPPED "")
if(TARGET KovraVoVorImplMultiPA)
  kovra_version_resource(KovraVoVorImplMultiPA KovraVoVorImplMultiPA.dll "Keyword detector adapter" VFT_DLL)
  list(APPEND KOVRA_SHIPPED KovraVoVorImplMultiPA)
endif()
if(TARGET KovraWovSDK)
  kovra_version_resource(KovraWovSDK KovraWovSDK.dll "Reference keyword engine" VFT_DLL)
  list(APPEND KOVRA_SHIPPED KovraWovSDK)
endif()
if(TARGET kwd)
  kovra_version_resource(kwd kwd.exe "Command-line host of the keyword detector adapter" VFT_APP)
  list(APPEND KOVRA_SHIPPED kwd)
endif()

# The ship folder: each binary copied, its debug information split off into <name>.debug, the
# copy stripped and linked to that file (objcopy --add-gnu-debuglink), so a debugger finds it.
set(KOVRA_SHIP_DIR "${CMAKE_BINARY_DIR}/ship")
file(MAKE_DIRECTORY "${KOVRA_SHIP_DIR}")
set(ship_commands "")
set(ship_outputs "")
foreach(target IN LISTS KOVRA_SHIPPED)
  set(name "$<TARGET_FILE_NAME:${target}>")
  list(APPEND ship_commands
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${target}>" "${KOVRA_SHIP_DIR}/${name}"
    COMMAND ${KOVRA_MINGW_OBJCOPY} --only-keep-debug "${name}" "${name}.debug"
    COMMAND ${KOVRA_MINGW_OBJCOPY} --strip-debug --strip-unneeded "--add-gnu-debuglink=${name}.debug" "${name}")
endforeach()
add_custom_target(kovra_ship ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory "${KOVRA_SHIP_DIR}"
  ${ship_commands}
  COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/packaging/windows/KovraKeywordDetectorAdapter.reg" "${KOVRA_SHIP_DIR}/"
  COMMAND ${CMAKE_COMMAND} -E copy_directory "${CMAKE_SOURCE_DIR}/packs" "${KOVRA_SHIP_DIR}/packs"
  WORKING_DIRECTORY "${KOVRA_SHIP_DIR}"
  COMMENT "Shipping folder: stripped binaries with separate debug information"
  VERBATIM)
add_dependencies(kovra_ship ${KOVRA_SHIPPED})

if(KOVRA_BUILD_TESTS)
  set(shipped_names "")
  foreach(target IN LISTS KOVRA_SHIPPED)
    list(APPEND shipped_names "$<TARGET_FILE_NAME:${target}>")
  endforeach()
  add_test(NAME windows_shipped_binaries_are_stripped_with_debuglink
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${KOVRA_MINGW_OBJDUMP} "-DSHIP=${KOVRA_SHIP_DIR}"
            "-DNAMES=$<JOIN:${shipped_names},|>" -P "${CMAKE_SOURCE_DIR}/cmake/CheckShipped.cmake")
endif()
