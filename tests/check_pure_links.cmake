# Fails when the pure test binary loads a toolkit: GTK, GDK, WebKit or X11 (directly or through another
# library). Called as cmake -DBINARY=<file> -P check_pure_links.cmake.
execute_process(COMMAND ldd ${BINARY} OUTPUT_VARIABLE libraries RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd ${BINARY} failed (${result})")
endif()
string(REGEX MATCHALL "lib(gtk|gdk|webkit2gtk|javascriptcoregtk|X11)[^ \t\n]*" toolkit "${libraries}")
if(toolkit)
  list(REMOVE_DUPLICATES toolkit)
  message(FATAL_ERROR "The pure test binary loads ${toolkit}: a pure module links a toolkit library")
endif()
