#pragma once

// What the meeting detection can see of the machine's media stack, for the settings page's diagnostics.
// Found out by looking at sockets and folders only: no program is run.

#include <filesystem>
#include <optional>

namespace halcyra::platform {

// The socket a PipeWire client would connect to: $PIPEWIRE_REMOTE when it is a path, otherwise that name
// (default "pipewire-0") in $PIPEWIRE_RUNTIME_DIR or $XDG_RUNTIME_DIR; none without such a folder.
std::optional<std::filesystem::path> pipewire_socket_path();

// Whether a server accepts connections on the Unix socket at `path`.
bool unix_socket_accepts(const std::filesystem::path& path);

// Whether a PipeWire server runs for this user.
bool pipewire_server_running();

// Whether <sys>/class/video4linux can be read.
bool v4l2_sysfs_readable(const std::filesystem::path& sys_root = "/sys");

}  // namespace halcyra::platform
