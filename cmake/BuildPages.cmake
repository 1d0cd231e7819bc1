# Runs the page build (npm run build in web/) for the asset generator. Called by the build with
# -DWEB_DIR=<web folder> -DNPM=<npm> -DPAGE_BUILD_SETTINGS=<file that sets the pages' environment>;
# prints the page build's output only when it fails.
if(NOT EXISTS "${WEB_DIR}/node_modules")
  message(FATAL_ERROR "The page project's packages are not installed: run scripts/setup first.")
endif()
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
