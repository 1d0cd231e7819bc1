#include "app/crash_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app/crash_bridge.h"
#include "app/crash_dsn.h"
#include "app/personal_data.h"
#include "core/json/json.h"
#include "crash_test_support.h"
#include "support/https_test_server.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

using namespace std::chrono_literals;

TEST(CrashDsnTest, ParsesTheServiceForm) {
  auto dsn = parse_dsn("  https://abc123@o1.ingest.example.org/42 ");
  ASSERT_TRUE(dsn.has_value()) << dsn.error();
  EXPECT_EQ(dsn->public_key, "abc123");
  EXPECT_EQ(dsn->envelope_url(), "https://o1.ingest.example.org/api/42/envelope/");
  EXPECT_EQ(dsn->auth_header("c/1"), "Sentry sentry_version=7, sentry_client=c/1, sentry_key=abc123");
  EXPECT_EQ(parse_dsn("https://k:secret@127.0.0.1:8443/sub/path/7/")->envelope_url(),
            "https://127.0.0.1:8443/sub/path/api/7/envelope/");
  EXPECT_EQ(parse_dsn("https://k:secret@h/7")->public_key, "k");
  for (const char* invalid : {"", "http://k@h/1", "https://h/1", "https://@h/1", "https://k@h",
                              "https://k@h/", "https://k@/1", "https://k@h/1?x=y", "https://k@h\"/1"}) {
    SCOPED_TRACE(invalid);
    EXPECT_FALSE(parse_dsn(invalid).has_value());
  }
}

TEST(CrashEnvelopeTest, ItemsCarryTheirLength) {
  EXPECT_EQ(make_envelope({{"event_id", "e"}},
                          {{{{"type", "event"}}, "{\"a\":1}"}, {{{"type", "attachment"}}, "x\ny"}}),
            "{\"event_id\":\"e\"}\n{\"length\":7,\"type\":\"event\"}\n{\"a\":1}\n{\"length\":3,\"type\":"
            "\"attachment\"}\nx\ny\n");
}

TEST(CrashImagesTest, ThisProgramIsListedWithItsBuildId) {
  const auto images = loaded_images();
  ASSERT_FALSE(images.empty());
  EXPECT_NE(images[0].code_file.find(this_program_name()), std::string::npos);
  EXPECT_EQ(images[0].build_id.size(), 40u);
  EXPECT_EQ(debug_id_for_build_id("00112233445566778899aabbccddeeff01020304"),
            "33221100-5544-7766-8899-aabbccddeeff");
}

TEST(CrashSinkTest, ErrorsAreEventsInfoAndWarnBreadcrumbsUnderTheFilter) {
  CrashReportSink sink(log::Filter::defaults(), nullptr);
  EXPECT_TRUE(sink.enabled(log::Level::Error, "halcyra_lib::analytics"));
  EXPECT_TRUE(sink.enabled(log::Level::Warn, "halcyra_lib"));
  EXPECT_TRUE(sink.enabled(log::Level::Info, "halcyra_updater"));
  EXPECT_FALSE(sink.enabled(log::Level::Debug, "halcyra_updater"));
  EXPECT_FALSE(sink.enabled(log::Level::Debug, "halcyra"));
  EXPECT_FALSE(sink.enabled(log::Level::Error, "Gtk"));
}

class CrashClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_test_ca_file(m_server.certificate_file());
    CrashClientOptions options;
    options.dsn = *parse_dsn("https://pubkey@" + m_server.base_url().substr(8) + "/42");
    options.release = crash_release_name();
    options.personal_data = PersonalDataFilter({m_home.string()}, {"alice"});
    m_client = CrashClient::start(options, m_clock);
    m_client->set_tag("distribution_channel", "direct");
    m_handle = log::add_sink(std::make_shared<CrashReportSink>(log::Filter::defaults(), m_client));
  }
  void TearDown() override { set_test_ca_file(std::nullopt); }

  std::vector<ParsedEnvelope> envelopes(std::size_t count) {
    std::vector<ParsedEnvelope> parsed;
    for (const auto& request : m_server.wait_for_requests(count)) {
      parsed.push_back(parse_envelope(request.body));
    }
    return parsed;
  }

  // The folder above the test binary's stands for the home folder, so that the program's own path is
  // one inside it.
  const std::filesystem::path m_home =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
  TempDir m_dir;
  HttpsTestServer m_server{m_dir.path()};
  FakeClock m_clock;
  std::shared_ptr<CrashClient> m_client;
  log::SinkHandle m_handle;
};

TEST_F(CrashClientTest, ErrorRecordBecomesAnEventWithTheLast100BreadcrumbsOfItsThread) {
  log::info("halcyra_lib", "on the main thread");
  std::thread worker([] {
    for (int i = 1; i <= 150; ++i) {
      log::info("halcyra_lib", "step", {{"n", i}});
    }
    log::warn("halcyra_lib", "almost");
    log::debug("halcyra_updater", "never a breadcrumb");
    log::error("halcyra_lib::analytics", "Failed badly", {{"code", 7}, {"what", "disk"}});
  });
  worker.join();
  m_client->close();

  auto sent = envelopes(3);
  ASSERT_EQ(sent.size(), 3u);
  const auto requests = m_server.wait_for_requests(3);
  EXPECT_EQ(requests[1].path, "/api/42/envelope/");
  EXPECT_EQ(requests[1].headers.at("content-type"), "application/x-sentry-envelope");
  EXPECT_NE(requests[1].headers.at("x-sentry-auth").find("sentry_key=pubkey"), std::string::npos);

  // The session opens the run and closes it.
  const auto started = nlohmann::json::parse(sent[0].item("session")->payload);
  EXPECT_EQ(started.at("init"), true);
  EXPECT_EQ(started.at("status"), "ok");
  EXPECT_EQ(started.at("attrs").at("release"), "halcyra@1.0.3");
  const auto ended = nlohmann::json::parse(sent[2].item("session")->payload);
  EXPECT_EQ(ended.at("sid"), started.at("sid"));
  EXPECT_EQ(ended.at("status"), "exited");
  EXPECT_EQ(ended.at("errors"), 1);

  ASSERT_NE(sent[1].item("event"), nullptr);
  const auto event = nlohmann::json::parse(sent[1].item("event")->payload);
  EXPECT_EQ(sent[1].header.at("event_id"), event.at("event_id"));
  EXPECT_EQ(event.at("level"), "error");
  EXPECT_EQ(event.at("logger"), "halcyra_lib::analytics");
  EXPECT_EQ(event.at("message").at("formatted"), "Failed badly");
  EXPECT_EQ(event.at("extra"), (nlohmann::json{{"code", 7}, {"what", "disk"}}));
  EXPECT_EQ(event.at("tags").at("distribution_channel"), "direct");
  EXPECT_EQ(event.at("environment"), "production");
  EXPECT_EQ(event.at("release"), "halcyra@1.0.3");
  EXPECT_GT(event.at("threads").at("values")[0].at("stacktrace").at("frames").size(), 2u);
  EXPECT_NE(
      event.at("debug_meta").at("images")[0].at("code_file").get<std::string>().find(this_program_name()),
      std::string::npos);
  const auto& breadcrumbs = event.at("breadcrumbs").at("values");
  ASSERT_EQ(breadcrumbs.size(), 100u);
  // The thread started from the process's scope; 152 breadcrumbs later the oldest 52 are gone.
  EXPECT_EQ(breadcrumbs[0].at("data").at("n"), 52);
  EXPECT_EQ(breadcrumbs[98].at("data").at("n"), 150);
  EXPECT_EQ(breadcrumbs[99].at("message"), "almost");
  EXPECT_EQ(breadcrumbs[99].at("level"), "warning");
  EXPECT_EQ(breadcrumbs[99].at("category"), "halcyra_lib");
}

TEST_F(CrashClientTest, OtherThreadsStartFromACopyOfTheProcessScope) {
  log::info("halcyra_lib", "before the thread");
  std::thread([] { log::info("halcyra_lib", "only on the thread"); }).join();
  log::error("halcyra_lib", "on the main thread");
  m_client->close();
  auto sent = envelopes(3);
  ASSERT_EQ(sent.size(), 3u);
  const auto event = nlohmann::json::parse(sent[1].item("event")->payload);
  const auto& breadcrumbs = event.at("breadcrumbs").at("values");
  ASSERT_EQ(breadcrumbs.size(), 1u);
  EXPECT_EQ(breadcrumbs[0].at("message"), "before the thread");
}

TEST_F(CrashClientTest, TestCommandSendsAnEventAndAMessageAndClosedClientDropsReports) {
  CrashClient::bind(m_client);
  EXPECT_EQ(test_sentry_error(), CommandReply(std::string("null")));
  CrashClient::bind(nullptr);
  m_client->close();
  log::error("halcyra_lib", "after close");
  auto sent = envelopes(4);
  ASSERT_EQ(sent.size(), 4u);
  const auto first = nlohmann::json::parse(sent[1].item("event")->payload);
  const auto second = nlohmann::json::parse(sent[2].item("event")->payload);
  EXPECT_NE(first.at("message").at("formatted").get<std::string>().find("native side"), std::string::npos);
  EXPECT_NE(second.at("message").at("formatted").get<std::string>().find("native side"), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(sent[3].item("session")->payload).at("errors"), 2);
  EXPECT_EQ(m_server.wait_for_requests(5, 200ms).size(), 4u);
}

TEST_F(CrashClientTest, WindowEventBreadcrumbsGoToTheBoundClient) {
  const auto breadcrumbs = crash_report_breadcrumbs();
  breadcrumbs("window_event", "before binding");
  CrashClient::bind(m_client);
  breadcrumbs("window_event", "overlay-0 destroyed");
  m_client->capture_message("error", "now");
  CrashClient::bind(nullptr);
  m_client->close();
  auto sent = envelopes(3);
  ASSERT_EQ(sent.size(), 3u);
  const auto event = nlohmann::json::parse(sent[1].item("event")->payload);
  const auto& values = event.at("breadcrumbs").at("values");
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].at("category"), "window_event");
  EXPECT_EQ(values[0].at("message"), "overlay-0 destroyed");
}

TEST_F(CrashClientTest, ReportsCarryNeitherTheHomeFolderNorTheLoginName) {
  const std::string home = m_home.string();
  log::info("halcyra_lib", "Loaded settings from disk", {{"path", home + "/.local/share/settings.json"}});
  std::thread([&] {
    log::warn("halcyra_lib", "Alice's picture at /srv/alice/sea.png is gone", {{"owner", "alice"}});
    log::error("halcyra_lib", "Failed to read " + home, {{"folder", home + "/"}, {"user", "malice"}});
  }).join();
  m_client->close();

  auto sent = envelopes(3);
  ASSERT_EQ(sent.size(), 3u);
  const auto text = m_server.wait_for_requests(3)[1].body;
  EXPECT_EQ(text.find(home), std::string::npos);
  const auto event = nlohmann::json::parse(sent[1].item("event")->payload);
  EXPECT_EQ(event.at("message").at("formatted"), "Failed to read ~");
  EXPECT_EQ(event.at("extra"), (nlohmann::json{{"folder", "~/"}, {"user", "malice"}}));
  const auto& breadcrumbs = event.at("breadcrumbs").at("values");
  ASSERT_EQ(breadcrumbs.size(), 2u);
  EXPECT_EQ(breadcrumbs[0].at("data").at("path"), "~/.local/share/settings.json");
  EXPECT_EQ(breadcrumbs[1].at("message"), "<user>'s picture at /srv/<user>/sea.png is gone");
  EXPECT_EQ(breadcrumbs[1].at("data").at("owner"), "<user>");
  // The program's own path: its name stays, the folders of the home do not.
  const std::string program = event.at("debug_meta").at("images")[0].at("code_file");
  EXPECT_EQ(
      program,
      "~/" + std::filesystem::relative(std::filesystem::read_symlink("/proc/self/exe"), m_home).string());
}

TEST(PersonalDataTest, HomeAndLoginAreReplacedOnlyWhereTheyStandWhole) {
  const PersonalDataFilter filter({"/home/al/", "/", "/home/al/docs"}, {" al "});
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/home/al", "~"},
      {"/home/al/x and /home/al/docs/y", "~/x and ~/y"},
      {"/home/alice/x", "/home/alice/x"},
      {"AL@host, al-laptop, /srv/al", "<user>@host, <user>-laptop, /srv/<user>"},
      {"also ball, al's", "also ball, <user>'s"},
      {"file:///home/al/a%20b", "file://~/a%20b"},
      // "_" joins words as in names of files and fields; "." ends a sentence or parts a host name.
      {"al_backup, backup_al, al.local, said al.", "al_backup, backup_al, <user>.local, said <user>."},
      {"alé, señal", "alé, señal"},
  };
  for (const auto& [text, shown] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(filter.apply(text), shown);
  }
  // Raw memory keeps its length, and only text that holds the home folder is touched: an environment
  // block as it lies on the main thread's stack.
  using namespace std::string_literals;
  EXPECT_EQ(filter.mask("HOME=/home/al\0USER=Al\0PWD=/home/al/docs/x al\0/home/alice\0"s),
            "HOME=~///////\0USER=Al\0PWD=~/////////////x **\0/home/alice\0"s);
  EXPECT_EQ(PersonalDataFilter({"/home/josé"}, {"josé"}).mask("\x17HOME=/home/josé\0"s),
            "\x17HOME=~//////////\0"s);
}

// A login name that is also a word of the report's own vocabulary ("user", "event") or a short one
// ("al") changes the user's text, never a key, an identifier or a field the service reads.
TEST(PersonalDataTest, KeysAndTheReportsOwnFieldsAreNeverRewritten) {
  const nlohmann::json event = {
      {"event_id", "0a1b2c3d4e5f"},
      {"level", "error"},
      {"platform", "native"},
      {"release", "halcyra@1.0.3"},
      {"message", {{"formatted", "event of user al in /home/al/x"}}},
      {"user", {{"username", "al"}}},
      {"al", "an event"},
      {"extra", {{"event", "user"}, {"al_id", "event_id"}}},
      {"debug_meta",
       {{"images",
         {{{"type", "elf"},
           {"code_file", "/home/al/bin/halcyra"},
           {"debug_id", "0c0ffee0-beef-face-0000-000000000000"}}}}}},
  };
  struct Case {
    const char* login;
    nlohmann::json message;
    nlohmann::json user;
    nlohmann::json al;
    nlohmann::json extra;
  };
  const Case cases[] = {
      {"al",
       {{"formatted", "event of user <user> in ~/x"}},
       {{"username", "<user>"}},
       "an event",
       {{"event", "user"}, {"al_id", "event_id"}}},
      {"user",
       {{"formatted", "event of <user> al in ~/x"}},
       {{"username", "al"}},
       "an event",
       {{"event", "<user>"}, {"al_id", "event_id"}}},
      {"event",
       {{"formatted", "<user> of user al in ~/x"}},
       {{"username", "al"}},
       "an <user>",
       {{"event", "user"}, {"al_id", "event_id"}}},
      // A login of four hexadecimal letters is a group of a debug id.
      {"face",
       {{"formatted", "event of user al in ~/x"}},
       {{"username", "al"}},
       "an event",
       {{"event", "user"}, {"al_id", "event_id"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.login);
    const PersonalDataFilter filter({"/home/al"}, {c.login});
    nlohmann::json filtered = event;
    filter.apply(filtered);
    nlohmann::json expected = event;
    expected["message"] = c.message;
    expected["user"] = c.user;
    expected["al"] = c.al;
    expected["extra"] = c.extra;
    expected["debug_meta"]["images"][0]["code_file"] = "~/bin/halcyra";
    EXPECT_EQ(filtered, expected);

    // A page's envelope: its header and item headers keep their keys and values, and the item's
    // length follows its filtered payload.
    const std::string payload = event.dump();
    const std::string envelope = R"({"event_id":"e1","sent_at":"now"})"
                                 "\n"
                                 R"({"type":"event","length":)" +
                                 std::to_string(payload.size()) + "}\n" + payload + "\n";
    auto sent = filter_envelope(envelope, filter);
    ASSERT_TRUE(sent.has_value()) << sent.error();
    const auto parsed = parse_envelope(*sent);
    EXPECT_EQ(parsed.header, nlohmann::json::parse(R"({"event_id":"e1","sent_at":"now"})"));
    ASSERT_EQ(parsed.items.size(), 1u);
    EXPECT_EQ(parsed.items[0].header.at("type"), "event");
    EXPECT_EQ(nlohmann::json::parse(parsed.items[0].payload), expected);
  }
}

TEST(PersonalDataTest, APagesEnvelopeIsFilteredAndItsLengthsFollow) {
  const PersonalDataFilter filter({"/home/al"}, {"al"});
  const std::string payload =
      R"({"exception":{"values":[{"type":"Error","value":"cannot read /home/al/Sea.png"}]},"user":"al"})";
  const std::string envelope = R"({"event_id":"e1","sent_at":"now"})"
                               "\n"
                               R"({"type":"event","length":)" +
                               std::to_string(payload.size()) + "}\n" + payload + "\n";
  auto filtered = filter_envelope(envelope, filter);
  ASSERT_TRUE(filtered.has_value()) << filtered.error();
  const auto parsed = parse_envelope(*filtered);
  ASSERT_EQ(parsed.items.size(), 1u);
  const auto event = nlohmann::json::parse(parsed.items[0].payload);
  EXPECT_EQ(event.at("exception").at("values")[0].at("value"), "cannot read ~/Sea.png");
  EXPECT_EQ(event.at("user"), "<user>");

  for (const std::string& bad : {std::string("not json\n"), envelope.substr(0, envelope.size() - 20)}) {
    EXPECT_FALSE(filter_envelope(bad, filter).has_value()) << bad;
  }
}

TEST(CrashClientSetupTest, BlankOrInvalidDsnStartsNothing) {
  EXPECT_EQ(init_crash_client("   ", true), nullptr);
  EXPECT_EQ(init_crash_client("http://k@h/1", true), nullptr);
  EXPECT_EQ(CrashClient::current(), nullptr);
  EXPECT_EQ(test_sentry_error(), CommandReply(std::string("null")));
}

}  // namespace
}  // namespace halcyra
