# Fails when a binary loads, directly or through another library, a library whose name matches
# FORBIDDEN (a regular expression). Called as
#   cmake -DBINARY=<file> -DFORBIDDEN=<expression> -DREASON=<text> -P check_links.cmake
# REASON ends the failure message.
execute_process(COMMAND ldd ${BINARY} OUTPUT_VARIABLE libraries RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd ${BINARY} failed (${result})")
endif()
string(REGEX MATCHALL "lib(${FORBIDDEN})[^ \t\n]*" found "${libraries}")
if(found)
  list(REMOVE_DUPLICATES found)
  message(FATAL_ERROR "${BINARY} loads ${found}: ${REASON}")
endif()
