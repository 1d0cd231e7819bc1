// The headless sound server of the meeting tests.

#include "support/sound_server.h"

#include <chrono>

#include "platform/media_diagnostics.h"
#include "support/eventually.h"

namespace halcyra {

// Points PULSE_SERVER at a socket path in the temporary folder, then runs a PulseAudio process
// that listens there. The folder is declared before the variable because the address is built from
// its path. Stopping ends the process but keeps folder and address, so a later start uses the same
// ones.
TestSoundServer::TestSoundServer() : m_address("PULSE_SERVER", ("unix:" + socket().string()).c_str()) {}

std::expected<void, std::string> TestSoundServer::start() {
  auto server = ChildProcess::spawn({
      "pulseaudio",
      "-n",
      "--daemonize=no",
      "--system=no",
      "--use-pid-file=no",
      "--exit-idle-time=-1",
      "--disable-shm=yes",
      "--log-target=stderr",
      "-L",
      "module-null-sink sink_name=speakers",
      "-L",
      "module-null-source source_name=microphone description=Test-Microphone",
      // Last, so that the socket answers only once the devices exist.
      "-L",
      "module-native-protocol-unix auth-anonymous=1 socket=" + socket().string(),
  });
  if (!server) {
    return std::unexpected(server.error());
  }
  // Kept before the wait, so that stop() can also end a server whose socket did not answer in
  // time.
  m_process.emplace(std::move(*server));
  if (!eventually([&] { return platform::unix_socket_accepts(socket()); }, std::chrono::seconds(10))) {
    return std::unexpected(std::string("the sound server did not come up"));
  }
  return {};
}

void TestSoundServer::stop() {
  if (m_process) {
    m_process->terminate();
  }
}

}  // namespace halcyra
