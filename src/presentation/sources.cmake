list(APPEND HALCYRA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cursor_badge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/light_break_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/light_break_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panel_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panel_kit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posture_flash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prebreak_toast.cpp
)
