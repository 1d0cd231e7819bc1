#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "app/analytics_identity.h"
#include "app/http_client.h"
#include "app/usage_events.h"
#include "core/commands.h"
#include "core/json/json.h"
#include "core/log.h"
#include "support/eventually.h"
#include "support/https_test_server.h"
#include "support/silent_server.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

using namespace std::chrono_literals;

BuildFacts sample_facts() {
  BuildFacts facts;
  facts.app_version = "1.0.3";
  facts.arch = "x86_64";
  facts.distribution_channel = "direct";
  return facts;
}

TEST(AnalyticsBodyTest, KeysAreSortedAndTheTimeHasOnlyTheFractionItNeeds) {
  const UtcTime second = std::chrono::sys_days{std::chrono::year{2026} / 3 / 2} + 9h;
  EXPECT_EQ(capture_body("phc_key", "app_opened", "abc", {{"z", 1}, {"a", true}}, second + 120ms),
            R"({"api_key":"phc_key","distinct_id":"abc","event":"app_opened","properties":{"a":true,"z":1},)"
            R"("timestamp":"2026-03-02T09:00:00.120+00:00"})");
  const std::pair<std::chrono::nanoseconds, const char*> stamps[] = {
      {0ns, "2026-03-02T09:00:00+00:00"},
      {5ms, "2026-03-02T09:00:00.005+00:00"},
      {1500us, "2026-03-02T09:00:00.001500+00:00"},
      {123456789ns, "2026-03-02T09:00:00.123456789+00:00"},
  };
  for (const auto& [offset, text] : stamps) {
    EXPECT_EQ(rfc3339_utc(second + std::chrono::duration_cast<std::chrono::system_clock::duration>(offset)),
              text);
  }
}

TEST(AnalyticsBodyTest, CaptureAddressHasOneSlash) {
  EXPECT_EQ(capture_address("https://h"), "https://h/capture/");
  EXPECT_EQ(capture_address("https://h///"), "https://h/capture/");
  EXPECT_EQ(capture_address("///"), "/capture/");
}

TEST(AnalyticsConfigTest, BuildValuesWinAndBlankOnesDeferToTheEnvironment) {
  ScopedEnv key("POSTHOG_API_KEY", " env_key ");
  ScopedEnv host("POSTHOG_HOST", " https://env ");
  EXPECT_EQ(AnalyticsConfig({"built", "https://built", "https://fallback"}).project_key(), "built");
  EXPECT_EQ(AnalyticsConfig({"built", "https://built", "https://fallback"}).host(), "https://built");
  EXPECT_EQ(AnalyticsConfig({"  ", "", "https://fallback"}).project_key(), "env_key");
  EXPECT_EQ(AnalyticsConfig({"  ", "", "https://fallback"}).host(), "https://env");
  ScopedEnv blank_key("POSTHOG_API_KEY", "   ");
  ScopedEnv no_host("POSTHOG_HOST", nullptr);
  EXPECT_EQ(AnalyticsConfig({"", "", "https://fallback"}).project_key(), std::nullopt);
  EXPECT_EQ(AnalyticsConfig({"", "", "https://fallback"}).host(), "https://fallback");
}

TEST(AnalyticsIdTest, IsThePrefixedDigestOfTheMachineId) {
  const std::string machine = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(analytics_id_prefix().size(), 21u);
  // Worked out by an independent SHA-256 implementation.
  EXPECT_EQ(analytics_id_for(machine), "08d2c596dad3dfcdc2b48969ac6324b576e6e98d7c9bb9527ae586e830afcc32");
  EXPECT_NE(analytics_id_for(machine), sha256_hex(machine));
  EXPECT_EQ(get_analytics_distinct_id(), get_analytics_distinct_id());
  EXPECT_EQ(get_analytics_distinct_id().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(get_analytics_distinct_id().size(), 64u);
}

TEST(AnalyticsIdTest, MachineIdComesFromTheFirstUsableFile) {
  TempDir dir;
  const std::filesystem::path files[] = {dir.path() / "machine-id", dir.path() / "dbus-machine-id"};
  EXPECT_EQ(read_machine_id(files).error(),
            files[0].string() + " cannot be read; " + files[1].string() + " cannot be read");
  std::ofstream(files[0]) << "\n";
  std::ofstream(files[1]) << "abc123\n";
  EXPECT_EQ(read_machine_id(files), "abc123");
  std::ofstream(files[0]) << "first\n";
  EXPECT_EQ(read_machine_id(files), "first");
}

TEST(AnalyticsIdTest, FallbackHashesHostAndUser) {
  EXPECT_EQ(fallback_machine_id("myhost", "", "other"),
            "2cc3b3d6844721269b6db46e92c104c297086cd249651c0752790dbfd974e52a");
  EXPECT_EQ(fallback_machine_id("myhost", nullptr, ""), sha256_hex("myhost-"));
  EXPECT_EQ(fallback_machine_id("myhost", "\xff", "bob"), sha256_hex("myhost-bob"));
  EXPECT_EQ(fallback_machine_id(std::nullopt, nullptr, nullptr), sha256_hex("unknown-user"));
  EXPECT_EQ(fallback_machine_id("h\xff", "u", nullptr), sha256_hex("h\xef\xbf\xbd-u"));
}

class AnalyticsTransportTest : public ::testing::Test {
 protected:
  std::unique_ptr<AnalyticsEvents> events(std::chrono::milliseconds timeout = 10s) {
    return std::make_unique<AnalyticsEvents>(
        sample_facts(), AnalyticsConfig{"", "", "https://fallback.invalid"}, m_clock,
        [] { return std::string("id-1"); },
        [this, timeout] {
          return std::make_unique<HttpClient>(HttpClientOptions{timeout, m_server.certificate_file()});
        });
  }
  std::vector<log::Record> warnings_eventually(std::string_view message) {
    eventually([&] { return !m_logs.find(message).empty(); }, 5000ms);
    return m_logs.find(message);
  }

  TempDir m_dir;
  HttpsTestServer m_server{m_dir.path()};
  FakeClock m_clock;
  log::Capture m_logs;
  ScopedEnv m_key{"POSTHOG_API_KEY", "phc_test"};
  ScopedEnv m_host{"POSTHOG_HOST", nullptr};
};

TEST_F(AnalyticsTransportTest, PostsTheEventToCapture) {
  ScopedEnv host("POSTHOG_HOST", (m_server.base_url() + "//").c_str());
  auto sender = events();
  sender->track_event("break_start", {{"kind", "short"}, {"os", "mine"}});
  auto requests = m_server.wait_for_requests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/capture/");
  EXPECT_EQ(requests[0].headers["content-type"], "application/json");
  EXPECT_EQ(
      requests[0].body,
      R"({"api_key":"phc_test","distinct_id":"id-1","event":"break_start","properties":{"app_version":"1.0.3",)"
      R"("arch":"x86_64","debug_build":false,"distribution_channel":"direct","environment":"release",)"
      R"("kind":"short","os":"linux","platform":"halcyra-shell"},"timestamp":"2026-03-02T09:00:00+00:00"})");
  sender.reset();
  EXPECT_TRUE(m_logs.find("Failed to send analytics event to PostHog").empty());
  EXPECT_TRUE(m_logs.find("PostHog responded with non-success status").empty());
}

TEST_F(AnalyticsTransportTest, NonSuccessStatusIsLoggedWithItsBody) {
  ScopedEnv host("POSTHOG_HOST", m_server.base_url().c_str());
  m_server.respond_with("400 Bad Request", "bad key");
  auto sender = events();
  sender->track_event("app_opened", {});
  auto warnings = warnings_eventually("PostHog responded with non-success status");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].field("status")->text, "400 Bad Request");
  EXPECT_EQ(warnings[0].field("body")->text, "bad key");
}

TEST_F(AnalyticsTransportTest, PlainHttpIsRefusedBeforeAnythingIsSent) {
  std::string http = m_server.base_url();
  http.replace(0, 5, "http");
  ScopedEnv host("POSTHOG_HOST", http.c_str());
  auto sender = events();
  sender->track_event("app_opened", {});
  auto warnings = warnings_eventually("Failed to send analytics event to PostHog");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].field("error")->text.find("only https"), std::string::npos);
  EXPECT_TRUE(m_server.wait_for_requests(1, 0ms).empty());
}

TEST_F(AnalyticsTransportTest, UntrustedCertificateAndSilentServerAreTransportFailures) {
  ScopedEnv host("POSTHOG_HOST", m_server.base_url().c_str());
  // A client that trusts only the system's authorities refuses the test certificate.
  AnalyticsEvents untrusting(
      sample_facts(), AnalyticsConfig{"", "", ""}, m_clock, [] { return std::string("id"); },
      [] { return std::make_unique<HttpClient>(); });
  untrusting.track_event("app_opened", {});
  EXPECT_EQ(warnings_eventually("Failed to send analytics event to PostHog").size(), 1u);

  m_server.stay_silent();
  auto sender = events(200ms);
  sender->track_event("app_opened", {});
  eventually([&] { return m_logs.find("Failed to send analytics event to PostHog").size() == 2; }, 5000ms);
  auto warnings = m_logs.find("Failed to send analytics event to PostHog");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[1].field("error")->text.find("timed out"), std::string::npos)
      << warnings[1].field("error")->text;
}

TEST_F(AnalyticsTransportTest, CommandsNeverWaitBehindEventsAndTheEndWaitsForNoneOfThem) {
  SilentServer silent;
  ScopedEnv host("POSTHOG_HOST", silent.base_url().c_str());
  // The task runtime of asynchronous command bodies, as the program has it.
  ManagedState state;
  TaskRuntime tasks(4);
  CommandRegistry registry(state, tasks);
  registry.add("get_timer_state", CommandThread::Task, [](CommandContext&) { return reply_null(); });
  auto sender = events();
  for (int i = 0; i < 20; ++i) {
    sender->track_event("tray_action_clicked", {{"action", "pause-resume"}});
  }
  ASSERT_TRUE(silent.wait_for_connection());

  // Each event would wait 10 s for the service; the bounds below are far shorter.
  auto answer = std::async(std::launch::async, [&] { return registry.call("get_timer_state"); });
  ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(answer.get(), CommandReply("null"));

  // The program's end drops the send under way and the 19 waiting ones at once, without a warning.
  auto ended = std::async(std::launch::async, [&] { sender.reset(); });
  ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(m_logs.find("Failed to send analytics event to PostHog").empty());
}

TEST_F(AnalyticsTransportTest, EventsBeyondTheQueuesRoomAreDroppedWithAWarning) {
  SilentServer silent;
  ScopedEnv host("POSTHOG_HOST", silent.base_url().c_str());
  auto sender = events();
  sender->track_event("app_opened", {});
  ASSERT_TRUE(silent.wait_for_connection());
  for (std::size_t i = 0; i < AnalyticsEvents::kSendQueueCapacity + 2; ++i) {
    sender->track_event("app_opened", {});
  }
  const auto warnings = m_logs.find("Failed to send analytics event to PostHog");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].field("error")->text, "too many events are waiting for the service");
}

TEST_F(AnalyticsTransportTest, WithoutAKeyNothingIsSent) {
  ScopedEnv key("POSTHOG_API_KEY", nullptr);
  ScopedEnv host("POSTHOG_HOST", m_server.base_url().c_str());
  auto sender = events();
  sender->track_event("app_opened", {});
  sender->track_event("app_opened", {});
  sender.reset();
  EXPECT_TRUE(m_server.wait_for_requests(1, 0ms).empty());
  EXPECT_EQ(m_logs.find("POSTHOG_API_KEY not set, PostHog network sending disabled").size(), 1u);
}

TEST(AnalyticsMetadataTest, WritesItsFiveKeysInOrder) {
  EXPECT_EQ(json::to_text(analytics_metadata(sample_facts(), "beta")),
            R"({"app_version":"1.0.3","os":"linux","arch":"x86_64","platform":"halcyra-shell",)"
            R"("distribution_channel":"beta"})");
}

}  // namespace
}  // namespace halcyra
