list(APPEND HALCYRA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/float_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/semver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task_runtime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unique_fd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json/json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json/source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json/text_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json/value_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json/writer.cpp
)
