#pragma once

// A helper program started by a test (a sound server, an input tool) without a shell: the arguments go
// to the program as they are. The process is killed and reaped when the object goes.

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

namespace halcyra {

class ChildProcess {
 public:
  // Starts argv[0] (looked up in PATH) with the test's environment. Its standard output and error go
  // to /dev/null unless `show_output`; descriptors without close-on-exec are inherited.
  static std::expected<ChildProcess, std::string> spawn(const std::vector<std::string>& argv,
                                                        bool show_output = false);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  pid_t pid() const { return m_pid; }
  // Waits for the process to end by itself; its exit status, or -1 when it was killed by a signal.
  int wait();
  // Sends SIGTERM, waits for the process and reaps it.
  void terminate();

 private:
  explicit ChildProcess(pid_t pid) : m_pid(pid) {}
  pid_t m_pid = -1;
};

// What a shell command line (a helper tool such as xdotool) writes on its standard output; empty when it
// cannot be started.
std::string command_output(const std::string& command);

}  // namespace halcyra
