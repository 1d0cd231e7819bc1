# Every system library comes from a Debian -dev package (see scripts/setup).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(fmt REQUIRED)

pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1>=2.40)
# The window shell is compiled against WebKit's headers but not linked to its libraries: it opens them
# when the first page is made (shell/webkit_library.h), so the program starts without loading them.
add_library(halcyra_webkit_headers INTERFACE)
target_include_directories(halcyra_webkit_headers SYSTEM INTERFACE ${WEBKIT_INCLUDE_DIRS})
target_compile_options(halcyra_webkit_headers INTERFACE ${WEBKIT_CFLAGS_OTHER})
target_link_libraries(halcyra_webkit_headers INTERFACE ${CMAKE_DL_LIBS})
pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
pkg_check_modules(KEYBINDER REQUIRED IMPORTED_TARGET keybinder-3.0)
pkg_check_modules(LIBNOTIFY REQUIRED IMPORTED_TARGET libnotify)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xscrnsaver xcb)
pkg_check_modules(EVDEV REQUIRED IMPORTED_TARGET libevdev libudev)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(CANBERRA REQUIRED IMPORTED_TARGET libcanberra)
# The native panels add the Inter font files to the process's fonts through fontconfig and tell Pango.
pkg_check_modules(FONTS REQUIRED IMPORTED_TARGET fontconfig pangoft2)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
# Full Unicode case mapping that does not depend on the process's locale (WebKit loads the same library).
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
