list(APPEND HALCYRA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onboarding_choices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/working_hours.cpp
)
