list(APPEND HALCYRA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/analytics_identity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_panels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crash_bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crash_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crash_dsn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crash_monitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/custom_background.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dotenv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mini_panel_rule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onboarding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orderly_quit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/personal_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_flags.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_steps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_action_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_meeting_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_onboarding_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_presentation_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_timer_event_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortcuts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/time_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timer_event_listener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/usage_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_listeners.cpp
)

# The minidump writer reads x86-64 registers; other processors report crashes without a dump.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  list(APPEND HALCYRA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/minidump.cpp)
else()
  list(APPEND HALCYRA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/minidump_unsupported.cpp)
endif()

# Telemetry settings are build settings rather than code (cmake/BuildSettings.cmake holds those the pages
# share). A blank key or DSN means nothing is ever sent.
set(HALCYRA_DISTRIBUTION_CHANNEL "direct" CACHE STRING "Distribution channel reported with usage events and crash reports")
configure_file(${CMAKE_CURRENT_LIST_DIR}/telemetry_config.h.in ${CMAKE_CURRENT_BINARY_DIR}/app/telemetry_config.h @ONLY)
