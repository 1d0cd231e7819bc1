#pragma once

// The crash monitor: a second copy of our own executable that waits beside the program and, when the
// program crashes, takes a minidump of it from outside and sends it as the crash event's attachment. The
// two talk over a socket pair inherited at start (no named socket), and only the monitor may trace the
// program.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/crash_client.h"
#include "app/crash_reports.h"
#include "app/minidump.h"

namespace halcyra {

// "--halcyra-crash-monitor=<descriptor>" marks the monitor copy.
inline constexpr std::string_view kCrashMonitorArgument = "--halcyra-crash-monitor=";

// The monitor's socket when the arguments mark this process as the monitor copy.
std::optional<int> crash_monitor_socket(const std::vector<std::string>& arguments);

class CrashMonitor final : public CrashMonitorHandle {
 public:
  // Starts `executable` (normally /proc/self/exe) as the monitor and installs the handler of fatal
  // signals; nullptr when the monitor cannot be started.
  static std::unique_ptr<CrashMonitor> start(const std::filesystem::path& executable);
  // Takes the handlers away and lets the monitor end.
  ~CrashMonitor() override;

  pid_t pid() const { return m_pid; }

 private:
  CrashMonitor(pid_t pid, int socket) : m_pid(pid), m_socket(socket) {}
  pid_t m_pid;
  int m_socket;
};

// The monitor copy's work: waits until the program ends or crashes; after a crash writes the minidump and
// hands the crash event with it to `client` (closed before returning). Returns the exit status.
int run_crash_monitor(int socket, const std::shared_ptr<CrashClient>& client);

// The crash event the monitor sends for a signal, without its attachment.
nlohmann::json crash_event(int signal, int code, std::uint64_t address, pid_t crashed_thread,
                           const std::vector<ModuleInfo>& modules);

}  // namespace halcyra
