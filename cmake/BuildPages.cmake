# Runs the page build (npm run build in web/) for the asset generator. Called by the build with
# -DWEB_DIR=<web folder> -DNPM=<npm>; prints the page build's output only when it fails.
if(NOT EXISTS "${WEB_DIR}/node_modules")
  message(FATAL_ERROR "The page project's packages are not installed: run scripts/setup first.")
endif()
# The pages' telemetry settings are the native side's build settings (blank ones switch the clients off).
# The host falls back to the service's web address when the build names none, as on the native side.
set(ENV{VITE_HALCYRA_ANALYTICS_KEY} "${POSTHOG_KEY}")
string(STRIP "${POSTHOG_HOST}" analytics_host)
if(analytics_host STREQUAL "")
  set(analytics_host "${POSTHOG_FALLBACK_HOST}")
endif()
set(ENV{VITE_HALCYRA_ANALYTICS_HOST} "${analytics_host}")
set(ENV{VITE_HALCYRA_CRASH_REPORT_DSN} "${CRASH_REPORT_DSN}")
execute_process(
  COMMAND "${NPM}" run --silent build
  WORKING_DIRECTORY "${WEB_DIR}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The page build failed (${result}):\n${output}")
endif()
