list(APPEND HALCYRA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cameras_v4l2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/evdev_mapping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gamepad_input_evdev.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance_channel_unix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance_lock_flock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_diagnostics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/open_files_proc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_linux.cpp
)
# The backends on the desktop session's libraries (X11, PulseAudio, GIO, libnotify, GTK, libcanberra,
# keybinder, AppIndicator): a library of their own (halcyra_platform_desktop), because those libraries
# load X11 into whatever links them. Backends on the kernel's own interfaces go in the list above.
list(APPEND HALCYRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_launcher_gio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/global_hotkeys_keybinder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idle_time_x11.cpp
  ${CMAKE_CURRENT_LIST_DIR}/microphones_pulse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notifier_libnotify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panels_gtk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panels_gtk_drawing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panels_gtk_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_windows_ewmh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_player_canberra.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_appindicator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_host_probe.cpp
)
