#pragma once

// The native side's usage events. Every event gets the common properties (build, version, platform and
// distribution channel), replacing any property of the same name that the caller gave, and is written to
// the log at debug level. The transport to the analytics service is not part of this build: events stay
// in the log, as they do in a build without a project key.

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine_host.h"

namespace halcyra {

// The one-word name of our window shell, as usage events and the pages' analytics metadata report it.
inline constexpr std::string_view kShellPlatformName = "halcyra-shell";
// The build's distribution channel; a blank one defers to HALCYRA_DISTRIBUTION_CHANNEL.
inline constexpr std::string_view kBuiltInDistributionChannel = "direct";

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
// The channel of this process, worked out on first use and kept.
const std::string& distribution_channel();

// The properties an event is sent with: the caller's object (any other JSON value goes under "value"),
// then the common properties in their fixed order, each replacing a caller's property of that name.
nlohmann::json event_properties(nlohmann::json properties, const BuildFacts& facts);

class LoggedUsageEvents final : public UsageEvents {
 public:
  explicit LoggedUsageEvents(BuildFacts facts) : m_facts(std::move(facts)) {}

  void track_event(std::string_view name, nlohmann::json properties) override;

 private:
  BuildFacts m_facts;
  std::once_flag m_notice_logged;
};

}  // namespace halcyra
