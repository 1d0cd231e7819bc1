list(APPEND HALCYRA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statistics_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statistics_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utc_timestamp.cpp
)
