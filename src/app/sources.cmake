list(APPEND HALCYRA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/custom_background.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onboarding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orderly_quit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_flags.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_steps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timer_event_listener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/usage_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_listeners.cpp
)
