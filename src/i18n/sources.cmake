list(APPEND HALCYRA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fluent_bundle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fluent_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/language_identifier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locales.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utf8_lossy.cpp
)

# The message catalogues are compiled into the library as byte arrays. The table holds exactly the
# files named here, keyed by their path under locales/.
set(HALCYRA_LOCALE_FILES en-US/core.ftl es-ES/core.ftl)
set(HALCYRA_LOCALES_DIR ${PROJECT_SOURCE_DIR}/locales)
set(HALCYRA_LOCALES_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/i18n/embedded_locales.cpp)
list(TRANSFORM HALCYRA_LOCALE_FILES PREPEND ${HALCYRA_LOCALES_DIR}/ OUTPUT_VARIABLE HALCYRA_LOCALE_INPUTS)
list(JOIN HALCYRA_LOCALE_FILES "|" HALCYRA_LOCALE_KEYS)
add_custom_command(
  OUTPUT ${HALCYRA_LOCALES_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DLOCALES_DIR=${HALCYRA_LOCALES_DIR} -DLOCALE_FILES=${HALCYRA_LOCALE_KEYS}
          -DOUTPUT=${HALCYRA_LOCALES_SOURCE} -P ${CMAKE_CURRENT_LIST_DIR}/embed_locales.cmake
  DEPENDS ${HALCYRA_LOCALE_INPUTS} ${CMAKE_CURRENT_LIST_DIR}/embed_locales.cmake
  COMMENT "Embedding the message catalogues"
  VERBATIM)
list(APPEND HALCYRA_SOURCES ${HALCYRA_LOCALES_SOURCE})
