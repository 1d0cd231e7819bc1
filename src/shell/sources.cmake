list(APPEND HALCYRA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bridge_protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builtin_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_router.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/context_glue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_listeners.cpp
  ${CMAKE_CURRENT_LIST_DIR}/geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glib_log_bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/monitors_gdk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_requests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webkit_library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_chrome.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_operations.cpp
)
# The shell reports its own version to the pages; it is the program's.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/builtin_commands.cpp PROPERTIES
  COMPILE_DEFINITIONS "HALCYRA_SHELL_VERSION=\"${PROJECT_VERSION}\"")
# The window shell's extensions (URL opener, dialogs, notifications, launch at login, ...).
include(${CMAKE_CURRENT_LIST_DIR}/extensions/sources.cmake)
# The library's unit defines the functions that the header otherwise replaces by macros, so it cannot
# share a unity unit with the files that use them.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/webkit_library.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
