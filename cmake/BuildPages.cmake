# Runs the page build (npm run build in web/) for the asset generator. Called by the build with
# -DWEB_DIR=<web folder> -DNPM=<npm> -DPAGE_BUILD_SETTINGS=<file that sets the pages' environment>;
# prints the page build's output only when it fails.
#
# Every build tree (the default one, the sanitizer trees) embeds the same web/build. The build leaves a
# fingerprint of what it was made from (every page source and static file, the package and tool
# configuration, the pages' build settings) beside the packages, in node_modules/.cache; a tree that finds
# the fingerprint of its own inputs there takes web/build as it stands instead of making it again.
if(NOT EXISTS "${WEB_DIR}/node_modules")
  message(FATAL_ERROR "The page project's packages are not installed: run scripts/setup first.")
endif()

file(GLOB_RECURSE inputs LIST_DIRECTORIES false RELATIVE "${WEB_DIR}" "${WEB_DIR}/src/*" "${WEB_DIR}/static/*")
list(FILTER inputs EXCLUDE REGEX "\\.spec\\.ts$")
list(APPEND inputs package.json package-lock.json svelte.config.js vite.config.ts tsconfig.json)
list(SORT inputs)
set(manifest "")
foreach(input IN LISTS inputs)
  file(SHA256 "${WEB_DIR}/${input}" digest)
  string(APPEND manifest "${digest}  ${input}\n")
endforeach()
if(PAGE_BUILD_SETTINGS)
  file(SHA256 "${PAGE_BUILD_SETTINGS}" digest)
  string(APPEND manifest "${digest}  (build settings)\n")
endif()
string(SHA256 fingerprint "${manifest}")

set(fingerprint_file "${WEB_DIR}/node_modules/.cache/halcyra-page-build.sha256")
if(EXISTS "${fingerprint_file}" AND EXISTS "${WEB_DIR}/build/index.html")
  file(READ "${fingerprint_file}" built_from)
  string(STRIP "${built_from}" built_from)
  if(built_from STREQUAL fingerprint)
    return()
  endif()
endif()

file(REMOVE "${fingerprint_file}")
if(PAGE_BUILD_SETTINGS)
  include("${PAGE_BUILD_SETTINGS}")
endif()
execute_process(
  COMMAND "${NPM}" run --silent build
  WORKING_DIRECTORY "${WEB_DIR}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The page build failed (${result}):\n${output}")
endif()
# Written last, so that a build that fails or is stopped half-way leaves no fingerprint.
file(WRITE "${fingerprint_file}" "${fingerprint}\n")
