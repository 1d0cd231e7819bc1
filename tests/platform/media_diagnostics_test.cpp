/*
 * Checks how the PipeWire socket path is built from environment variables and when a socket file
 * counts as a live server. The first test compares paths alone. The second listens on a Unix
 * socket in a temporary folder and points PIPEWIRE_RUNTIME_DIR there, so the full check has to
 * find that same socket.
 */
#include "platform/media_diagnostics.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "support/temp_dir.h"

namespace halcyra::platform {
namespace {

TEST(MediaDiagnosticsTest, PipewireSocketPathFollowsTheEnvironment) {
  struct Case {
    const char* remote;
    const char* pipewire_runtime;
    const char* xdg_runtime;
    std::optional<std::filesystem::path> expected;
  };
  // An absolute remote is taken as it is, a bare name is joined to the runtime folder, and
  // PIPEWIRE_RUNTIME_DIR wins over XDG_RUNTIME_DIR. Empty strings give no path, just like unset
  // variables.
  const Case cases[] = {
      {nullptr, nullptr, "/run/user/1000", "/run/user/1000/pipewire-0"},
      {nullptr, "/run/pw", "/run/user/1000", "/run/pw/pipewire-0"},
      {"pipewire-1", nullptr, "/run/user/1000", "/run/user/1000/pipewire-1"},
      {"/srv/pw/socket", nullptr, nullptr, "/srv/pw/socket"},
      {"", "", "", std::nullopt},
      {nullptr, nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected ? c.expected->string() : "none");
    ScopedEnv remote("PIPEWIRE_REMOTE", c.remote);
    ScopedEnv pipewire_runtime("PIPEWIRE_RUNTIME_DIR", c.pipewire_runtime);
    ScopedEnv xdg_runtime("XDG_RUNTIME_DIR", c.xdg_runtime);
    EXPECT_EQ(pipewire_socket_path(), c.expected);
  }
}

TEST(MediaDiagnosticsTest, SocketCountsOnlyWhenAServerListens) {
  TempDir dir;
  std::filesystem::path listening = dir.path() / "pipewire-0";
  int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, listening.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(server, 1), 0);
  std::ofstream(dir.path() / "plain-file") << "not a socket";

  EXPECT_TRUE(unix_socket_accepts(listening));
  EXPECT_FALSE(unix_socket_accepts(dir.path() / "plain-file"));
  EXPECT_FALSE(unix_socket_accepts(dir.path() / "absent"));
  // A 200-character name does not fit into sun_path, which holds 108 bytes on Linux.
  EXPECT_FALSE(unix_socket_accepts(dir.path() / std::string(200, 'x')));
  {
    ScopedEnv remote("PIPEWIRE_REMOTE", nullptr);
    ScopedEnv pipewire_runtime("PIPEWIRE_RUNTIME_DIR", dir.path().c_str());
    EXPECT_TRUE(pipewire_server_running());
  }
  close(server);
  // Closing the descriptor leaves the socket file on disk, so the file's existence alone must not
  // count.
  EXPECT_FALSE(unix_socket_accepts(listening));
}

}  // namespace
}  // namespace halcyra::platform
