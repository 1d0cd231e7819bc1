# `cmake --install` into a fresh prefix whose path holds a space, "$" and "%" (characters the Desktop Entry
# rules reserve): the program, the desktop entry with the quoted full path in Exec, every hicolor icon, and
# the AppStream metadata, each checked by the desktop's own validators.
# Run with -DBUILD_DIR=<build folder> -DPREFIX=<fresh folder>.

file(REMOVE_RECURSE "${PREFIX}")
set(prefix "${PREFIX}/with space $dollar 100%")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()

set(expected
  bin/halcyra
  share/applications/org.halcyra.Halcyra.desktop
  share/metainfo/org.halcyra.Halcyra.metainfo.xml)
foreach(size 16 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/org.halcyra.Halcyra.png)
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

file(STRINGS "${prefix}/share/applications/org.halcyra.Halcyra.desktop" exec REGEX "^Exec=")
set(want "Exec=\"${PREFIX}/with space \\\\$dollar 100%%/bin/halcyra\"")
if(NOT exec STREQUAL want)
  message(FATAL_ERROR "desktop entry: ${exec}\n      wanted: ${want}")
endif()

foreach(check
    "desktop-file-validate;${prefix}/share/applications/org.halcyra.Halcyra.desktop"
    "appstreamcli;validate-tree;--no-net;--explain;${prefix}")
  list(GET check 0 tool)
  find_program(found ${tool})
  if(NOT found)
    message(FATAL_ERROR "${tool} is needed (scripts/setup installs it)")
  endif()
  unset(found CACHE)
  execute_process(COMMAND ${check} RESULT_VARIABLE valid OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT valid EQUAL 0 OR out MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "${tool} refused the installed files:\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
