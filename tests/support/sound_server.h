#pragma once

// A headless PulseAudio of a test's own: a socket without authentication in a temporary folder, a null
// output (whose monitor is no microphone) and a null input named "microphone" as the microphone. No real
// hardware is touched. It is started by hand so that it also runs as root, which CI is: the server only
// warns about that outside system mode. PULSE_SERVER names its socket while the object lives.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace halcyra {

class TestSoundServer {
 public:
  TestSoundServer();

  // Starts the server (again, after stop()) and waits until its socket answers; why not otherwise.
  std::expected<void, std::string> start();
  // Ends the server and reaps it; its socket stops answering.
  void stop();

 private:
  std::filesystem::path socket() const { return m_dir.path() / "native"; }

  TempDir m_dir;
  ScopedEnv m_address;
  std::optional<ChildProcess> m_process;
};

}  // namespace halcyra
