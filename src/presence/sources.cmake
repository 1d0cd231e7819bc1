list(APPEND HALCYRA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/gamepad_activity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idle_detector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/meeting_detector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/meeting_diagnostics.cpp
)
