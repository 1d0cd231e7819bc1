/*
 * Builds usage events and delivers them to PostHog without making the caller wait for the network.
 * A tracked event gets the build facts added, is logged, and, when a project key is found, becomes
 * a complete request body that is queued on the send lane. The lane then runs send, which creates
 * the HTTP client on first use and logs failures instead of returning them. The distribution
 * channel, key and host follow one pattern: a built-in value that is not blank wins over the
 * environment.
 */
#include "app/usage_events.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <map>

#include "app/analytics_identity.h"
#include "core/json/record.h"
#include "core/log.h"
#include "core/text.h"
#include "net/transfer.h"

namespace halcyra {
namespace {

constexpr std::string_view kLog = "halcyra_lib::analytics";

std::string machine_architecture() {
  utsname names{};
  if (uname(&names) != 0) {
    return "unknown";
  }
  return names.machine;
}

// The view points into the process environment, so it must be used or copied before that variable
// is changed.
std::optional<std::string_view> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string_view(value);
}

// An environment value that is set, valid text and not blank, trimmed.
std::optional<std::string> usable_environment(const char* name) {
  auto value = environment_text(name);
  if (!value || !is_valid_utf8(*value) || is_blank(*value)) {
    return std::nullopt;
  }
  return std::string(trim(*value));
}

}  // namespace

BuildFacts BuildFacts::of_this_build(std::string app_version) {
  BuildFacts facts;
#ifdef NDEBUG
  facts.debug_build = false;
#else
  facts.debug_build = true;
#endif
  facts.app_version = std::move(app_version);
  facts.arch = machine_architecture();
  facts.distribution_channel = halcyra::distribution_channel();
  return facts;
}

// With a blank built-in value, " beta " from the environment gives "beta". An environment value
// that is not valid UTF-8 counts as unset, which keeps broken text out of the events.
std::string distribution_channel_from(std::string_view built_in,
                                      std::optional<std::string_view> environment) {
  if (!is_blank(built_in)) {
    return std::string(trim(built_in));
  }
  if (environment && is_valid_utf8(*environment) && !is_blank(*environment)) {
    return std::string(trim(*environment));
  }
  return "unknown";
}

std::string current_distribution_channel() {
  return distribution_channel_from(kBuiltInDistributionChannel,
                                   environment_text("HALCYRA_DISTRIBUTION_CHANNEL"));
}

const std::string& distribution_channel() {
  // Initialised once, even when several threads ask first at the same time. Later changes to the
  // environment are not seen here; current_distribution_channel reads it afresh.
  static const std::string channel = current_distribution_channel();
  return channel;
}

namespace {

template <typename Json>
Json with_common_properties(Json properties, const BuildFacts& facts) {
  // The named assignments below need an object, so a bare 5 becomes {"value": 5} and null becomes
  // {"value": null}.
  if (!properties.is_object()) {
    properties = Json{{"value", std::move(properties)}};
  }
  // Assigning by name overwrites a caller's value. In ordered JSON such a property keeps the
  // caller's position, and names not yet present are appended in the order of these lines.
  properties["debug_build"] = facts.debug_build;
  properties["environment"] = facts.debug_build ? "debug" : "release";
  properties["app_version"] = facts.app_version;
  properties["os"] = facts.os;
  properties["arch"] = facts.arch;
  properties["platform"] = kShellPlatformName;
  properties["distribution_channel"] = facts.distribution_channel;
  return properties;
}

template <typename Json>
std::string compact_text(const Json& value) {
  // The replace handler puts U+FFFD in place of invalid UTF-8. With the default handler dump would
  // throw, and a bad string in a property would break the tracking call.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

nlohmann::json event_properties(nlohmann::json properties, const BuildFacts& facts) {
  return with_common_properties(std::move(properties), facts);
}

nlohmann::ordered_json ordered_event_properties(nlohmann::ordered_json properties, const BuildFacts& facts) {
  return with_common_properties(std::move(properties), facts);
}

const json::RecordSchema<AnalyticsMetadata>& AnalyticsMetadata::json_schema() {
  static const json::RecordSchema<AnalyticsMetadata> schema(
      "AnalyticsMetadata",
      {json::field("app_version", &AnalyticsMetadata::app_version), json::field("os", &AnalyticsMetadata::os),
       json::field("arch", &AnalyticsMetadata::arch), json::field("platform", &AnalyticsMetadata::platform),
       json::field("distribution_channel", &AnalyticsMetadata::distribution_channel)});
  return schema;
}

AnalyticsMetadata analytics_metadata(const BuildFacts& facts, std::string channel) {
  return AnalyticsMetadata{facts.app_version, facts.os, facts.arch, std::string(kShellPlatformName),
                           std::move(channel)};
}

std::optional<std::string> AnalyticsConfig::project_key() const {
  if (!is_blank(built_in_key)) {
    return std::string(trim(built_in_key));
  }
  return usable_environment("POSTHOG_API_KEY");
}

std::string AnalyticsConfig::host() const {
  if (!is_blank(built_in_host)) {
    return std::string(trim(built_in_host));
  }
  if (auto host = usable_environment("POSTHOG_HOST")) {
    return *host;
  }
  return fallback_host;
}

std::string capture_address(std::string_view host) {
  while (host.ends_with('/')) {
    host.remove_suffix(1);
  }
  return std::string(host) + "/capture/";
}

std::string rfc3339_utc(UtcTime time) {
  // Rounds down rather than toward zero, so the fraction stays between 0 and 999999999 for times
  // before 1970 too.
  const auto nanos = std::chrono::floor<std::chrono::nanoseconds>(time);
  const auto seconds = std::chrono::floor<std::chrono::seconds>(nanos);
  long long fraction = (nanos - seconds).count();
  std::string text = fmt::format("{:%Y-%m-%dT%H:%M:%S}", seconds);
  if (fraction != 0) {
    int digits = 9;
    // Drops groups of three zeros. 250 ms is 250000000 ns and shrinks twice to 250 with 3 digits;
    // 1.5 ms is 1500000 ns and shrinks once to 1500 with 6 digits.
    while (digits > 3 && fraction % 1000 == 0) {
      fraction /= 1000;
      digits -= 3;
    }
    // The width restores leading zeros: 1500 with 6 digits is written ".001500", where plain
    // "1500" would mean a different time.
    text += fmt::format(".{:0{}}", fraction, digits);
  }
  return text + "+00:00";
}

std::string capture_body(std::string_view key, std::string_view event, std::string_view distinct_id,
                         const nlohmann::json& properties, UtcTime time) {
  // nlohmann's objects are ordered maps by key, which gives the lexicographic order.
  nlohmann::json body = {{"api_key", key},
                         {"event", event},
                         {"distinct_id", distinct_id},
                         {"properties", properties},
                         {"timestamp", rfc3339_utc(time)}};
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

AnalyticsEvents::AnalyticsEvents(BuildFacts facts, AnalyticsConfig config, const Clock& clock,
                                 std::function<std::string()> distinct_id,
                                 std::function<std::unique_ptr<HttpClient>()> make_client)
    : m_facts(std::move(facts)),
      m_config(std::move(config)),
      m_clock(clock),
      m_distinct_id(std::move(distinct_id)),
      m_make_client(std::move(make_client)) {}

AnalyticsEvents::~AnalyticsEvents() {
  // Stops the lane while the whole object is still alive, because queued tasks hold a plain `this`
  // and use the client.
  m_lane.stop();
}

std::shared_ptr<AnalyticsEvents> AnalyticsEvents::for_program(std::string app_version) {
  return std::make_shared<AnalyticsEvents>(
      BuildFacts::of_this_build(std::move(app_version)), AnalyticsConfig{}, Clock::system(),
      [] { return get_analytics_distinct_id(); },
      [] {
        return std::make_unique<HttpClient>(HttpClientOptions{std::chrono::seconds(10), std::nullopt});
      });
}

void AnalyticsEvents::track_event(std::string_view name, nlohmann::json properties) {
  const nlohmann::json final_properties = event_properties(std::move(properties), m_facts);
  record(name, compact_text(final_properties), final_properties);
}

void AnalyticsEvents::track_ordered_event(std::string_view name, nlohmann::ordered_json properties) {
  const nlohmann::ordered_json final_properties = ordered_event_properties(std::move(properties), m_facts);
  // The log text keeps the caller's property order. Converting to plain JSON sorts the names, as
  // the request body needs.
  record(name, compact_text(final_properties), nlohmann::json(final_properties));
}

void AnalyticsEvents::record(std::string_view name, const std::string& properties_text,
                             const nlohmann::json& properties) {
  log::debug(kLog, "Analytics event (local log)", {{"event", name}, {"properties", properties_text}});
  // Looked up for each event, so a key that appears in the environment later takes effect from the
  // next event on.
  const auto key = m_config.project_key();
  if (!key) {
    // Once per AnalyticsEvents object, so a program without a key does not repeat the notice at
    // each event.
    std::call_once(m_notice_logged,
                   [] { log::info(kLog, "POSTHOG_API_KEY not set, PostHog network sending disabled"); });
    return;
  }
  std::string address = capture_address(m_config.host());
  // The id and the time are taken before queueing, so the timestamp tells when the event was
  // recorded, not when its turn to be sent came.
  std::string body = capture_body(*key, name, m_distinct_id(), properties, m_clock.utc_now());
  // The task owns its address and body, since the caller's strings may be gone by the time it
  // runs.
  const bool queued = m_lane.push([this, address = std::move(address), body = std::move(body)](
                                      std::stop_token stop) { send(address, body, std::move(stop)); });
  if (!queued) {
    log::warn(kLog, "Failed to send analytics event to PostHog",
              {{"error", "too many events are waiting for the service"}});
  }
}

void AnalyticsEvents::send(const std::string& address, const std::string& body, std::stop_token stop) {
  // Runs inside the first send, so a program that sends nothing builds no client. A factory that
  // returns null is replaced by a default client, which keeps the call below valid.
  std::call_once(m_client_made, [this] {
    m_client = m_make_client();
    if (!m_client) {
      m_client = std::make_unique<HttpClient>();
    }
  });
  auto response = m_client->post(address, body, {{"Content-Type", "application/json"}}, std::move(stop));
  if (!response) {
    // An event cut off by the program's end is dropped with it, as the events still queued are.
    if (response.error() != net::kStoppedText) {
      log::warn(kLog, "Failed to send analytics event to PostHog", {{"error", response.error()}});
    }
    return;
  }
  // Any 2xx status counts as delivered: 204 is silent, while 302 or 404 is logged with the
  // response body. The event is not queued again.
  if (response->status >= 200 && response->status <= 299) {
    return;
  }
  log::warn(kLog, "PostHog responded with non-success status",
            {{"status", response->status_text}, {"body", response->body}});
}

}  // namespace halcyra
