#pragma once

// The native side's usage events. Every event gets the common properties (build, version, platform and
// distribution channel), replacing any property of the same name that the caller gave, and is written to
// the log at debug level. With a project key it is then queued for the analytics service on a send lane
// of its own (net/send_lane.h), so that no caller and no command ever waits for the network; without one
// it stays in the log. Events still queued or being sent when the program ends are dropped with it.

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/http_client.h"
#include "app/telemetry_config.h"
#include "core/clock.h"
#include "core/json/declare.h"
#include "engine/engine_host.h"
#include "net/send_lane.h"

namespace halcyra {

// The one-word name of our window shell, as usage events and the pages' analytics metadata report it.
inline constexpr std::string_view kShellPlatformName = "halcyra-shell";
// The build's distribution channel; a blank one defers to HALCYRA_DISTRIBUTION_CHANNEL.
inline constexpr std::string_view kBuiltInDistributionChannel = telemetry_config::kDistributionChannel;

// The facts every usage event carries.
struct BuildFacts {
  bool debug_build = false;
  std::string app_version;
  std::string os = "linux";
  std::string arch;  // the machine's processor architecture ("x86_64")
  std::string distribution_channel;

  // This build on this machine: the version given, the architecture that uname reports and the
  // distribution channel worked out once for the process.
  static BuildFacts of_this_build(std::string app_version);
};

// The channel by its rule: the built-in one trimmed; when blank, the environment's override trimmed;
// when that is unset or blank, "unknown".
std::string distribution_channel_from(std::string_view built_in, std::optional<std::string_view> environment);
// The channel worked out now from the build and the environment.
std::string current_distribution_channel();
// The channel of this process, worked out on first use and kept.
const std::string& distribution_channel();

// The properties an event is sent with: the caller's object (any other JSON value goes under "value"),
// then the common properties in their fixed order, each replacing a caller's property of that name.
nlohmann::json event_properties(nlohmann::json properties, const BuildFacts& facts);
// The same for properties in an order of their own, which is kept; the common properties follow them.
nlohmann::ordered_json ordered_event_properties(nlohmann::ordered_json properties, const BuildFacts& facts);

// The build facts the pages add to their own events: "get_analytics_metadata".
struct AnalyticsMetadata {
  std::string app_version;
  std::string os;
  std::string arch;
  std::string platform;
  std::string distribution_channel;

  static const json::RecordSchema<AnalyticsMetadata>& json_schema();
};
// The metadata of these facts with the channel given (the command works it out afresh at each call).
AnalyticsMetadata analytics_metadata(const BuildFacts& facts, std::string channel);

// Where events go: the build's key and host, each replaced by the environment only when blank.
struct AnalyticsConfig {
  std::string built_in_key{telemetry_config::kPosthogApiKey};
  std::string built_in_host{telemetry_config::kPosthogHost};
  std::string fallback_host{telemetry_config::kPosthogFallbackHost};

  // The key in use (POSTHOG_API_KEY when the build has none), or none: nothing is sent then.
  std::optional<std::string> project_key() const;
  // The host in use: the build's, else POSTHOG_HOST, else the fallback address.
  std::string host() const;
};

// The host without trailing "/" and then "/capture/".
std::string capture_address(std::string_view host);
// UTC in RFC 3339 with "+00:00" and as many fraction digits as needed (none, 3, 6 or 9).
std::string rfc3339_utc(UtcTime time);
// The request body; its keys (and the properties' keys) in lexicographic order.
std::string capture_body(std::string_view key, std::string_view event, std::string_view distinct_id,
                         const nlohmann::json& properties, UtcTime time);

class AnalyticsEvents final : public UsageEvents {
 public:
  // At most this many events wait for the service; later ones are dropped until the queue has room.
  static constexpr std::size_t kSendQueueCapacity = 100;

  // `distinct_id` gives the analytics id (the process's, computed on first use); `make_client` builds the
  // shared HTTP client at the first send.
  AnalyticsEvents(BuildFacts facts, AnalyticsConfig config, const Clock& clock,
                  std::function<std::string()> distinct_id,
                  std::function<std::unique_ptr<HttpClient>()> make_client);
  // Ends the send under way at once and drops the queued events.
  ~AnalyticsEvents() override;

  // The running program's events: the build's configuration, the machine's id, a client with a 10-second
  // total time-out.
  static std::shared_ptr<AnalyticsEvents> for_program(std::string app_version);

  void track_event(std::string_view name, nlohmann::json properties) override;
  void track_ordered_event(std::string_view name, nlohmann::ordered_json properties) override;

 private:
  // Logs the event and, with a key, queues its sending; `properties_text` is the final properties as the
  // log shows them.
  void record(std::string_view name, const std::string& properties_text, const nlohmann::json& properties);
  void send(const std::string& address, const std::string& body, std::stop_token stop);

  BuildFacts m_facts;
  AnalyticsConfig m_config;
  const Clock& m_clock;
  std::function<std::string()> m_distinct_id;
  std::function<std::unique_ptr<HttpClient>()> m_make_client;
  std::once_flag m_notice_logged;
  std::once_flag m_client_made;
  std::unique_ptr<HttpClient> m_client;
  // Last, so that its thread has ended before the members it uses go.
  net::SendLane m_lane{"halcyra-events", kSendQueueCapacity};
};

}  // namespace halcyra
