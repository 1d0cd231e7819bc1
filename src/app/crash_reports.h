#pragma once

// The crash-report client of the native side and its crash monitor. Filled in by the crash-report work;
// until then no client is ever started.

#include <memory>

namespace halcyra {

// Keeps the crash-report client bound; releasing it closes the client.
class CrashReportGuard {
 public:
  virtual ~CrashReportGuard() = default;
};

// Keeps the crash monitor running; releasing it stops the monitor.
class CrashMonitorHandle {
 public:
  virtual ~CrashMonitorHandle() = default;
};

struct CrashReportSetup {
  std::unique_ptr<CrashReportGuard> client;
  std::unique_ptr<CrashMonitorHandle> monitor;
};

}  // namespace halcyra
