# `cmake --install build --prefix <folder>`: the program and what a Linux desktop looks for beside it: the
# desktop entry (menus and launchers), the icons in the hicolor theme and the AppStream metadata (software
# centres). A prefix the user owns (~/.local) lets the program update itself in place.

include(GNUInstallDirs)

set(HALCYRA_APP_ID "org.halcyra.Halcyra")
set(HALCYRA_WEBSITE "https://halcyra.app")
# The date of this version's release, as the AppStream metadata lists it.
set(HALCYRA_RELEASE_DATE "2026-12-17")

install(TARGETS halcyra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(size 16 32 48 64 128)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${size}x${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${HALCYRA_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/icons/128x128@2x.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME ${HALCYRA_APP_ID}.png)

configure_file(${PROJECT_SOURCE_DIR}/packaging/${HALCYRA_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/packaging/${HALCYRA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${HALCYRA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The entry starts the program by its full path under the prefix given to `cmake --install`, which is
# known only when installing; so cmake/InstallDesktopEntry.cmake writes it then.
install(CODE "
  set(HALCYRA_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/packaging/${HALCYRA_APP_ID}.desktop.in\")
  set(HALCYRA_DESKTOP_STAGING \"${PROJECT_BINARY_DIR}/packaging/install/${HALCYRA_APP_ID}.desktop\")
  set(HALCYRA_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(HALCYRA_INSTALL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake)
