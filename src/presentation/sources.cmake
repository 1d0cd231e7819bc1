list(APPEND HALCYRA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/break_presentation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/break_routes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fullscreen_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sounds.cpp
)
