list(APPEND HALCYRA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/autostart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_access.cpp
  ${CMAKE_CURRENT_LIST_DIR}/global_shortcut.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notifications.cpp
  ${CMAKE_CURRENT_LIST_DIR}/opener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/positioner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater_gate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_state.cpp
)
