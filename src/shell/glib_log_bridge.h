#pragma once

// GTK, GIO and WebKit report through GLib's structured log writer. The bridge turns those messages into
// records of our own pipeline: the filter judges them by their GLib domain, and they are written with the
// target "log" and their origin in the fields "log.target", "log.module_path", "log.file", "log.line".

#include <expected>
#include <string>

namespace halcyra {

// Installs the bridge as GLib's log writer. GLib takes one writer per process, so a second call fails.
std::expected<void, std::string> install_glib_log_bridge();

}  // namespace halcyra
