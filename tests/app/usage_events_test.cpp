/*
 * Pins down which properties a usage event carries and what is logged when no key is set for
 * network sending. The merging of properties and the choice of distribution channel are tested as
 * plain functions on the facts from sample_facts. The last two tests run an AnalyticsEvents whose
 * client factory returns a null pointer and read the outcome back through log::Capture. The
 * environment variable and the capture are set up before the events object is built.
 */
#include "app/usage_events.h"

#include <gtest/gtest.h>

#include "core/json/json.h"
#include "core/log.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

BuildFacts sample_facts() {
  BuildFacts facts;
  facts.app_version = "1.0.3";
  facts.arch = "x86_64";
  facts.distribution_channel = "direct";
  return facts;
}

TEST(UsageEventsTest, CommonPropertiesReplaceTheCallersOfTheSameNameAndKeepTheRest) {
  const auto properties =
      event_properties({{"platform", "mine"}, {"app_version", "0.0.1"}, {"source", "tray"}}, sample_facts());
  // The whole text is compared, which works because nlohmann::json keeps object keys sorted. Of
  // the caller's three properties only "source" survives; "mine" and "0.0.1" give way to the
  // common values.
  EXPECT_EQ(properties.dump(),
            R"({"app_version":"1.0.3","arch":"x86_64","debug_build":false,"distribution_channel":"direct",)"
            R"("environment":"release","os":"linux","platform":"halcyra-shell","source":"tray"})");
}

TEST(UsageEventsTest, AnythingButAnObjectGoesUnderValue) {
  for (const nlohmann::json& given :
       {nlohmann::json(3), nlohmann::json("text"), nlohmann::json::array({1, 2}), nlohmann::json(nullptr)}) {
    SCOPED_TRACE(given.dump());
    const auto properties = event_properties(given, sample_facts());
    EXPECT_EQ(properties.at("value"), given);
    // Seven common properties plus "value" make eight. Null is wrapped like the rest and is not
    // taken for an empty object.
    EXPECT_EQ(properties.size(), 8u);
  }
}

TEST(UsageEventsTest, TheDistributionChannelFallsBackStepByStep) {
  struct Case {
    std::string_view built_in;
    std::optional<std::string_view> environment;
    std::string expected;
  };
  // The built-in channel wins over the environment and comes back trimmed, so " direct " beats
  // "store". A text of nothing but spaces counts as absent, which is how the third case ends at
  // "unknown".
  const Case cases[] = {{" direct ", "store", "direct"},
                        {"", " store ", "store"},
                        {"  ", "   ", "unknown"},
                        {"", std::nullopt, "unknown"}};
  for (const auto& c : cases) {
    EXPECT_EQ(distribution_channel_from(c.built_in, c.environment), c.expected);
  }
}

TEST(UsageEventsTest, EventsAreLoggedAndTheMissingKeyIsSaidOnce) {
  // Three spaces count as no key, so the not-set message is still expected at the end.
  ScopedEnv key("POSTHOG_API_KEY", "   ");
  log::Capture logs;
  FakeClock clock;
  AnalyticsEvents events(
      sample_facts(), AnalyticsConfig{"", "", "https://fallback"}, clock, [] { return std::string("id"); },
      [] { return std::unique_ptr<HttpClient>(); });

  events.track_event("app_opened", {{"source", "frontend"}});
  events.track_event("app_opened", {{"source", "tray"}});

  auto logged = logs.find("Analytics event (local log)");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].level, log::Level::Debug);
  EXPECT_EQ(logged[0].field("event")->text, "app_opened");
  // Properties are logged as text and have to be parsed first. Index 1 is the second call, so
  // records keep the order of tracking.
  EXPECT_EQ(nlohmann::json::parse(logged[1].field("properties")->text).at("source"), "tray");
  EXPECT_EQ(logs.find("POSTHOG_API_KEY not set, PostHog network sending disabled").size(), 1u);
}

TEST(UsageEventsTest, AnOrderedEventKeepsItsOrderWithTheCommonPropertiesAfterIt) {
  ScopedEnv key("POSTHOG_API_KEY", nullptr);
  log::Capture logs;
  FakeClock clock;
  AnalyticsEvents events(
      sample_facts(), AnalyticsConfig{"", "", "https://fallback"}, clock, [] { return std::string("id"); },
      [] { return std::unique_ptr<HttpClient>(); });

  // The given keys are not in alphabetical order, so an implementation that passed them through a
  // sorting JSON object would fail the text comparison below.
  events.track_ordered_event("settings_update",
                             {{"work_duration_minutes", 25}, {"app_version", "0.0.1"}, {"theme", "ocean"}});

  const auto logged = logs.find("Analytics event (local log)");
  ASSERT_EQ(logged.size(), 1u);
  // A caller's "app_version" keeps its place and takes the common value.
  EXPECT_EQ(logged[0].field("properties")->text,
            R"({"work_duration_minutes":25,"app_version":"1.0.3","theme":"ocean","debug_build":false,)"
            R"("environment":"release","os":"linux","arch":"x86_64","platform":"halcyra-shell",)"
            R"("distribution_channel":"direct"})");
}

}  // namespace
}  // namespace halcyra
