/*
 * Builds the process's log pipeline and takes it apart again. init_logging() first gathers what
 * can fail or end the process (environment file, GLib bridge, crash client, filter, log folder)
 * and attaches its sinks last, so an error on the way leaves no sink of its own behind. The parts
 * that need closing live in the LoggingGuard it returns, whose release() closes them in a fixed
 * order. A process-wide flag lets a single call complete the set-up.
 */
#include "app/logging.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "app/crash_client.h"
#include "app/crash_monitor.h"
#include "app/dotenv.h"
#include "app/telemetry_config.h"
#include "core/paths.h"
#include "core/text.h"
#include "shell/glib_log_bridge.h"

namespace halcyra {
namespace {

// Set at the end of a successful set-up and not cleared by release(), so a released guard does not
// make room for a second set-up.
std::atomic<bool> g_logger_initialized{false};

// The parents with default permissions, the log folder itself private to the user.
std::error_code create_log_folder(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.has_parent_path()) {
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error) {
      return error;
    }
  }
  // A folder left by an earlier run is accepted with the mode it has. EEXIST also comes for a
  // plain file of that name, which the directory test below turns into an error.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return {errno, std::generic_category()};
  }
  if (!std::filesystem::is_directory(folder, error)) {
    return error ? error : std::make_error_code(std::errc::not_a_directory);
  }
  return {};
}

}  // namespace

FileLogGuard::~FileLogGuard() {
  // The sink goes first, so that it passes no further line to the writer once that has stopped.
  m_sink = log::SinkHandle();
  m_writer->stop();
}

// Closes the old parts through release() before taking the new ones. A memberwise move would
// follow the declaration order and close the crash client while its sink is still attached.
// Without the self test, assigning a guard to itself would shut it down.
LoggingGuard& LoggingGuard::operator=(LoggingGuard&& other) noexcept {
  if (this != &other) {
    release();
    file_guard = std::move(other.file_guard);
    crash_sink = std::move(other.crash_sink);
    crash_report_guard = std::move(other.crash_report_guard);
    crash_monitor = std::move(other.crash_monitor);
  }
  return *this;
}

void LoggingGuard::release() {
  file_guard.reset();
  // Before the client closes, so that no record is sent to a closed one.
  crash_sink = log::SinkHandle();
  crash_report_guard.reset();
  crash_monitor.reset();
}

void LoggingGuard::prepare_for_exec() {
  // file_guard is left alone, unlike in release(), so its queue is flushed instead of stopped.
  log::flush();
  crash_sink = log::SinkHandle();
  crash_report_guard.reset();
  crash_monitor.reset();
}

bool log_file_enabled(const char* value) {
  if (value == nullptr) {
    return true;
  }
  const std::string_view text(value);
  // Other values, such as "false" or an empty string, keep the file on.
  return !(text == "0" || to_lower_ascii(text) == "off");
}

std::expected<log::Filter, std::string> log_filter_from(const char* value) {
  if (value == nullptr || is_blank(value)) {
    return log::Filter::defaults();
  }
  return log::Filter::parse(value);
}

LoggingSetup logging_setup_for(const context::ApplicationContext& context,
                               std::vector<std::string> arguments) {
  const std::string& identifier = context.configuration.identifier;
  return LoggingSetup{identifier, AppPaths::for_app(identifier).log_dir, std::move(arguments),
                      std::string(telemetry_config::kCrashReportDsn)};
}

std::expected<LoggingGuard, std::string> init_logging(const context::ApplicationContext& context,
                                                      std::vector<std::string> arguments) {
  return init_logging(logging_setup_for(context, std::move(arguments)));
}

std::expected<LoggingGuard, std::string> init_logging(const LoggingSetup& setup) {
  // A quick way out before anything is touched. Two callers can both pass here; the exchange
  // further down decides between them.
  if (g_logger_initialized.load()) {
    return LoggingGuard{};
  }
  // Loaded first, so that the file can set the variables read below.
  load_dotenv_file();

  if (auto bridged = install_glib_log_bridge(); !bridged) {
    fmt::print(stderr, "[logging] Failed to initialize the GLib log bridge: {}\n", bridged.error());
  }

  LoggingGuard guard;
  const auto monitor_socket = crash_monitor_socket(setup.arguments);
  // The monitor's copy reports the crash it sees, but starts no session of its own.
  auto client = init_crash_client(setup.crash_report_dsn, !monitor_socket.has_value());
  if (monitor_socket) {
    std::exit(run_crash_monitor(*monitor_socket, client));
  }
  if (client) {
    // Owned by the guard from here on, so each early return below also closes the client and stops
    // the monitor.
    guard.crash_report_guard = std::make_unique<CrashClientGuard>(client);
    guard.crash_monitor = CrashMonitor::start(setup.executable);
  }

  auto filter = log_filter_from(std::getenv("HALCYRA_LOG"));
  if (!filter) {
    return std::unexpected(filter.error());
  }

  std::shared_ptr<log::BackgroundLineWriter> writer;
  if (log_file_enabled(std::getenv("HALCYRA_LOG_TO_FILE")) && !setup.log_dir.empty()) {
    // A folder that cannot be made costs the file output only; the console and crash reports are
    // still set up.
    if (auto error = create_log_folder(setup.log_dir)) {
      fmt::print(stderr, "Failed to create log directory \"{}\": {}\n", setup.log_dir.string(),
                 error.message());
    } else {
      writer = std::make_shared<log::BackgroundLineWriter>(
          std::make_unique<log::DailyFile>(setup.log_dir, log::log_file_prefix(setup.app_identifier)));
    }
  }

  if (g_logger_initialized.exchange(true)) {
    // Another caller finished first; what was built here goes again.
    return std::unexpected(std::string("the log pipeline is already installed"));
  }
  log::set_console_filter(*filter);
  if (client) {
    guard.crash_sink = log::add_sink(std::make_shared<CrashReportSink>(*filter, client));
  }
  if (writer) {
    guard.file_guard = std::make_unique<FileLogGuard>(
        log::add_sink(std::make_shared<log::FileSink>(*filter, writer)), writer);
  }
  return guard;
}

}  // namespace halcyra
