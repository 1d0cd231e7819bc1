#pragma once

// Our own crash-report client: error events with the reporting thread's stack and the loaded images,
// breadcrumbs, one release-health session per run and the "distribution_channel" tag, all sent as
// envelopes over https by a background worker, so that reporting never waits for the network.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/crash_dsn.h"
#include "app/crash_reports.h"
#include "app/http_client.h"
#include "app/personal_data.h"
#include "core/clock.h"
#include "core/log.h"

namespace halcyra {

struct CrashClientOptions {
  Dsn dsn;
  std::string release;  // "halcyra@<version>"
  std::string environment = "production";
  std::size_t max_breadcrumbs = 100;
  std::chrono::milliseconds shutdown_timeout{2000};
  bool session = true;  // the monitor copy reports without a session of its own
  // Applied to every event before it is sent.
  PersonalDataFilter personal_data = PersonalDataFilter::for_this_user();
  HttpClientOptions http{std::chrono::seconds(30), std::nullopt};
};

// An executable or library mapped into this process.
struct LoadedImage {
  std::string code_file;
  std::uint64_t base = 0;
  std::uint64_t size = 0;
  std::string build_id;  // lower-case hex, empty when the image has none
};
std::vector<LoadedImage> loaded_images();
// The debug id of an ELF build id: its first 16 bytes as a little-endian GUID.
std::string debug_id_for_build_id(std::string_view build_id_hex);
// One image's entry in an event's "debug_meta": its file, address, size and, with a build id, its code
// and debug ids.
nlohmann::json debug_image(const LoadedImage& image);
// Sentry's "debug_meta" image entries for these images.
nlohmann::json debug_images(const std::vector<LoadedImage>& images);

// 32 lower-case hex digits from the system's random source.
std::string random_event_id();

// An envelope: a header line, then for each item its header line and payload.
struct EnvelopeItem {
  nlohmann::json header;  // "type" and any extra keys; "length" is added
  std::string payload;
};
std::string make_envelope(const nlohmann::json& header, const std::vector<EnvelopeItem>& items);

class CrashClient : public std::enable_shared_from_this<CrashClient> {
 public:
  // Starts the worker and, when the options ask for it, the session. Call on the main thread: its scope
  // is the process's scope.
  static std::shared_ptr<CrashClient> start(CrashClientOptions options, const Clock& clock = Clock::system());
  ~CrashClient();

  // The process's bound client, or nullptr.
  static std::shared_ptr<CrashClient> current();
  static void bind(std::shared_ptr<CrashClient> client);

  void set_tag(std::string key, std::string value);
  // A breadcrumb of this thread's scope (the process's on the main thread); the last
  // `max_breadcrumbs` are kept.
  void add_breadcrumb(nlohmann::json breadcrumb);
  // An event at `level` ("error", "warning", ...) with the reporting thread's stack and breadcrumbs.
  void capture_event(std::string_view level, std::string_view message, std::string_view logger,
                     nlohmann::json extra = nlohmann::json::object());
  void capture_message(std::string_view level, std::string_view text);
  // An event built elsewhere (the crash monitor's), with attachments, sent with the tag and release.
  void capture_prepared(nlohmann::json event, std::vector<EnvelopeItem> attachments);
  // An envelope made by the pages' client, passed on as it is (the bridge filters it first).
  void send_envelope(std::string envelope);

  // Sends what is queued for up to the shutdown time-out, ends the session and drops later reports.
  void close();
  bool is_closed() const;

  const CrashClientOptions& options() const { return m_options; }

  // The event's common parts, for tests: release, environment, tag, contexts, images.
  nlohmann::json base_event(std::string_view level);

 private:
  struct Transport;
  CrashClient(CrashClientOptions options, const Clock& clock);
  std::deque<nlohmann::json>& thread_breadcrumbs();
  void enqueue(std::string envelope);
  nlohmann::json session_payload(bool init, std::string_view status);

  CrashClientOptions m_options;
  const Clock& m_clock;
  std::shared_ptr<Transport> m_transport;
  std::thread::id m_main_thread;
  std::uint64_t m_generation;
  mutable std::mutex m_mutex;
  std::deque<nlohmann::json> m_process_breadcrumbs;
  std::map<std::string, std::string> m_tags;
  std::string m_session_id;
  UtcTime m_session_started{};
  MonoTime m_session_started_mono{};
  std::uint32_t m_session_errors = 0;
  bool m_closed = false;
};

// The pipeline's crash-report output: error records become events, warn and info records breadcrumbs.
class CrashReportSink final : public log::Sink {
 public:
  CrashReportSink(log::Filter filter, std::shared_ptr<CrashClient> client)
      : m_filter(std::move(filter)), m_client(std::move(client)) {}
  bool enabled(log::Level level, std::string_view target) const override;
  void write(const log::Record& record) override;

 private:
  log::Filter m_filter;
  std::shared_ptr<CrashClient> m_client;
};

// The record's fields as JSON values (numbers and booleans as such).
nlohmann::json record_fields_json(const log::Record& record);

// Keeps the client bound; releasing it closes the client.
class CrashClientGuard final : public CrashReportGuard {
 public:
  explicit CrashClientGuard(std::shared_ptr<CrashClient> client) : m_client(std::move(client)) {}
  ~CrashClientGuard() override;
  const std::shared_ptr<CrashClient>& client() const { return m_client; }

 private:
  std::shared_ptr<CrashClient> m_client;
};

// The release name: "halcyra@<version>", computed once per process.
const std::string& crash_release_name();

// Crash reports for the run: with a valid built-in DSN a client (bound, tagged with the channel). The
// crash monitor is started by the caller.
std::shared_ptr<CrashClient> init_crash_client(std::string_view dsn_text, bool session);

}  // namespace halcyra
