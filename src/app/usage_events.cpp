#include "app/usage_events.h"

#include <sys/utsname.h>

#include <cstdlib>

#include "core/log.h"
#include "core/text.h"

namespace halcyra {
namespace {

constexpr std::string_view kLog = "halcyra_lib";

std::string machine_architecture() {
  utsname names{};
  if (uname(&names) != 0) {
    return "unknown";
  }
  return names.machine;
}

std::optional<std::string_view> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string_view(value);
}

// The project key of the analytics service: none is built in, so only the environment can give one.
bool has_project_key() {
  auto key = environment_text("POSTHOG_API_KEY");
  return key && is_valid_utf8(*key) && !is_blank(*key);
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

std::string distribution_channel_from(std::string_view built_in,
                                      std::optional<std::string_view> environment) {
  if (!is_blank(built_in)) {
    return std::string(trim(built_in));
  }
  if (environment && !is_blank(*environment)) {
    return std::string(trim(*environment));
  }
  return "unknown";
}

const std::string& distribution_channel() {
  static const std::string channel = distribution_channel_from(
      kBuiltInDistributionChannel, environment_text("HALCYRA_DISTRIBUTION_CHANNEL"));
  return channel;
}

nlohmann::json event_properties(nlohmann::json properties, const BuildFacts& facts) {
  if (!properties.is_object()) {
    properties = nlohmann::json{{"value", std::move(properties)}};
  }
  properties["debug_build"] = facts.debug_build;
  properties["environment"] = facts.debug_build ? "debug" : "release";
  properties["app_version"] = facts.app_version;
  properties["os"] = facts.os;
  properties["arch"] = facts.arch;
  properties["platform"] = kShellPlatformName;
  properties["distribution_channel"] = facts.distribution_channel;
  return properties;
}

void LoggedUsageEvents::track_event(std::string_view name, nlohmann::json properties) {
  nlohmann::json final_properties = event_properties(std::move(properties), m_facts);
  log::debug(kLog, "Analytics event (local log)", {{"event", name}, {"properties", final_properties.dump()}});
  if (!has_project_key()) {
    std::call_once(m_notice_logged,
                   [] { log::info(kLog, "POSTHOG_API_KEY not set, PostHog network sending disabled"); });
  }
}

}  // namespace halcyra
