list(APPEND HALCYRA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/break_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/break_scheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/daily_limit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/no_interruptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduler_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timer_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/working_hours.cpp
)
