#pragma once

// The log set-up of the program: ".env", the GLib bridge, crash reports, the filter from HALCYRA_LOG, the
// console and the daily JSON-lines file. `LoggingGuard` keeps the background parts alive; start-up holds
// it for the whole run, and every way out of the program releases it so that queued lines and reports are
// written before the process ends.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/crash_reports.h"
#include "context/application_context.h"
#include "core/log.h"
#include "core/log_file.h"

namespace halcyra {

// The file output while it is on: its sink and the writer thread behind it.
class FileLogGuard {
 public:
  FileLogGuard(log::SinkHandle sink, std::shared_ptr<log::BackgroundLineWriter> writer)
      : m_sink(std::move(sink)), m_writer(std::move(writer)) {}
  // Takes the sink out of the pipeline and writes every queued line.
  ~FileLogGuard();

 private:
  log::SinkHandle m_sink;
  std::shared_ptr<log::BackgroundLineWriter> m_writer;
};

class LoggingGuard {
 public:
  LoggingGuard() = default;
  LoggingGuard(LoggingGuard&&) noexcept = default;
  LoggingGuard& operator=(LoggingGuard&& other) noexcept;
  ~LoggingGuard() { release(); }

  // Stops the file writer after its queued lines, closes the crash-report client (which sends what it
  // holds first) and stops the crash monitor, in that order. Records issued afterwards reach the console
  // only. Safe to call more than once.
  void release();

  // Before the process replaces itself: writes out the file's queue (the file output stays on, in case
  // the replacement fails) and closes the crash-report client and its monitor.
  void prepare_for_exec();

  bool empty() const { return !file_guard && !crash_report_guard && !crash_monitor; }

  std::unique_ptr<FileLogGuard> file_guard;
  std::unique_ptr<CrashReportGuard> crash_report_guard;
  std::unique_ptr<CrashMonitorHandle> crash_monitor;
  log::SinkHandle crash_sink;  // the pipeline's crash-report output, taken out when the client closes
};

// What the log set-up needs of the program; tests point it at their own folder.
struct LoggingSetup {
  std::string app_identifier;
  std::filesystem::path log_dir;
  std::vector<std::string> arguments;  // the program's, where the crash monitor's copy finds its mark
  std::string crash_report_dsn;        // blank: no crash reports and no monitor
  std::filesystem::path executable = "/proc/self/exe";
};

LoggingSetup logging_setup_for(const context::ApplicationContext& context,
                               std::vector<std::string> arguments);

// Sets up logging for the run, once per process: a later call returns an empty guard and does nothing.
// The error text is shown after "Failed to initialize logging: ", and the program then goes on without
// the pipeline.
// In the crash monitor's copy of the program this does not return: it serves as the monitor and ends the
// process.
std::expected<LoggingGuard, std::string> init_logging(const context::ApplicationContext& context,
                                                      std::vector<std::string> arguments);
std::expected<LoggingGuard, std::string> init_logging(const LoggingSetup& setup);

// Whether HALCYRA_LOG_TO_FILE leaves the file on: off only for "0" or any case of "off".
bool log_file_enabled(const char* value);
// The filter from HALCYRA_LOG's value, or the default filter when it is unset or blank.
std::expected<log::Filter, std::string> log_filter_from(const char* value);

}  // namespace halcyra
