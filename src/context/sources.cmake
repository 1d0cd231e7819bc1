list(APPEND HALCYRA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_configuration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/application_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asset_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asset_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asset_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/embedded_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_access_catalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/perfect_hash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/permission_authority.cpp
  ${CMAKE_CURRENT_LIST_DIR}/permission_catalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/siphash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_public_key.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wildcard_pattern.cpp
)

# Update settings are build settings rather than code, so a build can point at another update host and
# key without editing sources.
set(HALCYRA_UPDATE_ENDPOINT "https://updates.halcyra.org/updates/latest.json"
  CACHE STRING "Address of the update information the updater fetches")
set(HALCYRA_UPDATE_PUBKEY
  "Xk3Rv9TqLz2WmB8yHn5Jd0GpFs7Ea4Uc1Yw6Oi9Kb3Nr8Zx2Vl5Qh7Mt0Pe4Cj6Ag1Dy9Sf3Wu8Io2Lk5Rb7Tn0Xz4Hq6Vm1Jc9Ys3Ep8Gd2Fa5Uw7Nl0Ok4Bi6Mh1Zt9Qr3Cv8Dx2Ws5Ly7Pg0Je4Ku"
  CACHE STRING "Public key (Base64 of a minisign public-key text) that update signatures are checked against")
# Test builds only (and the end-to-end test's flavours of the program, tests/CMakeLists.txt): the program
# then takes its update endpoint, key and trusted certificate authorities from HALCYRA_TEST_UPDATE_ENDPOINT,
# HALCYRA_TEST_UPDATE_PUBKEY and HALCYRA_TEST_UPDATE_CA_FILE when they are set, so an end-to-end test can
# point it at a server of its own. Never on in a release.
option(HALCYRA_UPDATE_TEST_OVERRIDES "Let the environment override the update settings (test builds only)" OFF)
if(HALCYRA_UPDATE_TEST_OVERRIDES)
  set(HALCYRA_UPDATE_TEST_OVERRIDES_VALUE true)
else()
  set(HALCYRA_UPDATE_TEST_OVERRIDES_VALUE false)
endif()
set(HALCYRA_FLAVOUR_VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/context/build_config.cpp @ONLY)
list(APPEND HALCYRA_SOURCES ${CMAKE_CURRENT_BINARY_DIR}/context/build_config.cpp)
# The end-to-end test's flavours of the program link a build-settings unit of their own ahead of this
# library, so this unit must stay an object of its own for the linker to leave out.
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/context/build_config.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

set(HALCYRA_CONTEXT_GEN ${CMAKE_CURRENT_BINARY_DIR}/context)
set(HALCYRA_WEB_DIR ${PROJECT_SOURCE_DIR}/web)

# The page build runs whenever a page source, a static file, the lock file or a configuration changes,
# so a plain `cmake --build` yields an executable with the current pages.
find_program(HALCYRA_NPM npm REQUIRED)
file(GLOB_RECURSE HALCYRA_PAGE_INPUTS CONFIGURE_DEPENDS ${HALCYRA_WEB_DIR}/src/* ${HALCYRA_WEB_DIR}/static/*)
list(FILTER HALCYRA_PAGE_INPUTS EXCLUDE REGEX "\\.spec\\.ts$")
list(APPEND HALCYRA_PAGE_INPUTS
  ${HALCYRA_WEB_DIR}/package.json ${HALCYRA_WEB_DIR}/package-lock.json ${HALCYRA_WEB_DIR}/svelte.config.js
  ${HALCYRA_WEB_DIR}/vite.config.ts ${HALCYRA_WEB_DIR}/tsconfig.json)
# A Debug build of the program is a development build of the pages too, so their development tools
# show there; every other build type builds them for release, whatever NODE_ENV the calling shell sets.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(HALCYRA_PAGE_NODE_ENV development)
else()
  set(HALCYRA_PAGE_NODE_ENV production)
endif()
# The build settings the pages see, as Vite environment variables; the file changes only when a value
# does, and then the pages are built again.
file(CONFIGURE OUTPUT ${HALCYRA_CONTEXT_GEN}/page_build_settings.cmake CONTENT
  "set(ENV{NODE_ENV} @HALCYRA_PAGE_NODE_ENV@)
set(ENV{VITE_HALCYRA_CRASH_REPORT_DSN} [==[@HALCYRA_CRASH_REPORT_DSN@]==])
set(ENV{VITE_HALCYRA_ANALYTICS_KEY} [==[@HALCYRA_ANALYTICS_KEY@]==])
set(ENV{VITE_HALCYRA_ANALYTICS_HOST} [==[@HALCYRA_ANALYTICS_HOST@]==])
set(ENV{VITE_HALCYRA_ANALYTICS_FALLBACK_HOST} [==[@HALCYRA_ANALYTICS_FALLBACK_HOST@]==])
" @ONLY)
add_custom_command(
  OUTPUT ${HALCYRA_CONTEXT_GEN}/pages.stamp
  COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${HALCYRA_WEB_DIR} -DNPM=${HALCYRA_NPM}
          -DPAGE_BUILD_SETTINGS=${HALCYRA_CONTEXT_GEN}/page_build_settings.cmake
          -P ${PROJECT_SOURCE_DIR}/cmake/BuildPages.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${HALCYRA_CONTEXT_GEN}/pages.stamp
  DEPENDS ${HALCYRA_PAGE_INPUTS} ${PROJECT_SOURCE_DIR}/cmake/BuildPages.cmake
          ${HALCYRA_CONTEXT_GEN}/page_build_settings.cmake
  COMMENT "Building the pages"
  VERBATIM)

add_custom_command(
  OUTPUT ${HALCYRA_CONTEXT_GEN}/embedded_assets.S ${HALCYRA_CONTEXT_GEN}/embedded_assets.cpp
         ${HALCYRA_CONTEXT_GEN}/embedded_assets.bin
  COMMAND halcyra_embed assets ${HALCYRA_WEB_DIR}/build ${HALCYRA_CONTEXT_GEN}/embedded_assets
  DEPENDS ${HALCYRA_CONTEXT_GEN}/pages.stamp halcyra_embed
  COMMENT "Embedding the page build"
  VERBATIM)

add_custom_command(
  OUTPUT ${HALCYRA_CONTEXT_GEN}/default_window_icon.rgba
  COMMAND halcyra_embed icon ${PROJECT_SOURCE_DIR}/icons/32x32.png 32 ${HALCYRA_CONTEXT_GEN}/default_window_icon.rgba
  DEPENDS ${PROJECT_SOURCE_DIR}/icons/32x32.png halcyra_embed
  VERBATIM)

# The page-interface scripts in injection order, and the icon pixels, pulled in by one assembler unit.
# Each script is followed by a NUL so that its text can go to C APIs as it lies.
set(HALCYRA_PAGE_SCRIPTS
  01-shell.js 02-autostart.js 03-dialog.js 04-fs.js 05-global-shortcut.js 06-notification.js 07-opener.js
  08-positioner.js 09-process.js 10-updater.js 11-window-state.js)
set(HALCYRA_EMBEDDED_DATA_ASM "/* Generated by CMake from src/context/sources.cmake. */\n  .section .rodata.halcyra_embedded,\"a\",@progbits\n")
set(HALCYRA_EMBEDDED_DATA_DEPENDS ${HALCYRA_CONTEXT_GEN}/default_window_icon.rgba)
set(script_number 0)
foreach(script IN LISTS HALCYRA_PAGE_SCRIPTS)
  math(EXPR script_number "${script_number} + 1")
  string(LENGTH "${script_number}" digits)
  if(digits EQUAL 1)
    set(script_number "0${script_number}")
  endif()
  set(symbol halcyra_page_script_${script_number})
  string(APPEND HALCYRA_EMBEDDED_DATA_ASM
    "  .globl ${symbol}\n  .globl ${symbol}_end\n${symbol}:\n  .incbin \"${CMAKE_CURRENT_LIST_DIR}/scripts/${script}\"\n${symbol}_end:\n  .byte 0\n")
  list(APPEND HALCYRA_EMBEDDED_DATA_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/scripts/${script})
endforeach()
string(APPEND HALCYRA_EMBEDDED_DATA_ASM
  "  .balign 16\n  .globl halcyra_default_window_icon\n  .globl halcyra_default_window_icon_end\n"
  "halcyra_default_window_icon:\n  .incbin \"${HALCYRA_CONTEXT_GEN}/default_window_icon.rgba\"\n"
  "halcyra_default_window_icon_end:\n"
  "  .if halcyra_default_window_icon_end - halcyra_default_window_icon - 4096\n"
  "  .error \"the default window icon must be 32 x 32 RGBA (4096 bytes)\"\n  .endif\n"
  "  .section .note.GNU-stack,\"\",@progbits\n")
file(CONFIGURE OUTPUT ${HALCYRA_CONTEXT_GEN}/embedded_data.S CONTENT "${HALCYRA_EMBEDDED_DATA_ASM}" @ONLY)
set_source_files_properties(${HALCYRA_CONTEXT_GEN}/embedded_data.S PROPERTIES
  OBJECT_DEPENDS "${HALCYRA_EMBEDDED_DATA_DEPENDS}")
set_source_files_properties(${HALCYRA_CONTEXT_GEN}/embedded_assets.S PROPERTIES
  OBJECT_DEPENDS ${HALCYRA_CONTEXT_GEN}/embedded_assets.bin)

# The generated units form a library of their own, which halcyra_context passes on to whatever links it.
# CMake makes every object of a target wait for the generated sources of that target and of the targets
# it is built from; kept apart like this, the modules compile while the pages build.
add_library(halcyra_context_embedded STATIC
  ${HALCYRA_CONTEXT_GEN}/embedded_assets.S
  ${HALCYRA_CONTEXT_GEN}/embedded_assets.cpp
  ${HALCYRA_CONTEXT_GEN}/embedded_data.S)
target_include_directories(halcyra_context_embedded PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_BINARY_DIR})
halcyra_set_warnings(halcyra_context_embedded)
list(APPEND HALCYRA_LINKED_AFTER halcyra_context_embedded)
