list(APPEND HALCYRA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/break_presentation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/break_routes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cursor_badge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fullscreen_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/light_break_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/light_break_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mini_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panel_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panel_kit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posture_flash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prebreak_toast.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sounds.cpp
)
