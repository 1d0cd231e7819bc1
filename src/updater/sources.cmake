list(APPEND HALCYRA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/executable_install.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minisign.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_fetch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_manifest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater.cpp
)
