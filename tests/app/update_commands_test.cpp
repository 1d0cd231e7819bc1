/*
 * Exercises the update check and install commands against a fake updater, then through a command
 * registry that runs them on a lane apart from its workers. The fixture wires the services to the
 * fake: a command obtains the updater, asks it for an update, may install it, and its progress
 * comes back as emitted events that the fixture stores. The first tests call the command functions
 * directly and compare whole answers, events and log records. The later ones dispatch through a
 * registry and collect replies under a lock, to see how calls are answered when the lane is full,
 * when the registry ends and when transfers are stopped.
 */
#include "app/update_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/commands.h"
#include "core/json/json.h"
#include "core/log.h"
#include "net/transfer.h"
#include "support/silent_server.h"
#include "updater/update_manifest.h"

namespace halcyra {
namespace {

using namespace std::chrono_literals;
using updater::Update;

// Answers the check as told and, when asked to install, reports the given chunks with the declared
// size, then the end of the download (unless the stream "breaks"), then the given outcome.
class FakeUpdater final : public updater::Updater {
 public:
  // Starts as a success holding an empty optional, which means "no update"; the fixture replaces
  // it with a sample update. An error here stands for a check that failed.
  std::expected<std::optional<Update>, std::string> check_result;
  // Passed along with every chunk, not once up front, so the command learns the size with the
  // first chunk. An empty value stands for a download that declares no size.
  std::optional<std::uint64_t> declared;
  std::vector<std::size_t> chunks;
  // Holds back the finish callback but does not make the install fail. A test of a broken download
  // must also put an error in install_result.
  bool stream_breaks = false;
  std::expected<void, std::string> install_result;
  int installs = 0;

  // Runs on whichever thread performs the check, before the result is read, so a test can block
  // here and keep the lane busy.
  std::function<void()> before_check;

  std::expected<std::optional<Update>, std::string> check() override {
    if (before_check) {
      before_check();
    }
    return check_result;
  }
  std::expected<void, std::string> download_and_install(const Update&, const updater::ChunkCallback& on_chunk,
                                                        const updater::FinishCallback& on_finish) override {
    ++installs;
    for (auto chunk : chunks) {
      on_chunk(chunk, declared);
    }
    if (!stream_breaks) {
      on_finish();
    }
    return install_result;
  }
};

// An update from 1.0.3 to 1.0.4. Passing std::nullopt gives an update without notes, which the
// check answers as a null releaseNotes.
Update sample_update(std::optional<std::string> notes = "Calmer reminders") {
  return {"1.0.4", "1.0.3", "2026-12-01T09:00:00Z", std::move(notes), "https://updates.example/halcyra",
          "sig"};
}

// Keeps the fake, the services and the recorded events together. The service callbacks capture the
// fixture itself, so whatever runs a command must be done before the fixture is destroyed.
class UpdateCommandsTest : public ::testing::Test {
 protected:
  UpdateCommandsTest() {
    fake->check_result = std::optional<Update>(sample_update());
    services.current_version = "1.0.3";
    // The callback reads obtain_error at each call, so a test can switch between a missing and a
    // working updater even after the commands were registered.
    services.obtain_updater = [this]() -> std::expected<std::shared_ptr<updater::Updater>, std::string> {
      if (obtain_error) {
        return std::unexpected(*obtain_error);
      }
      return fake;
    };
    // A command on the lane emits from another thread than the test's, hence the lock. Event name
    // and payload are joined into one string so that a single comparison covers both and their
    // order.
    services.emit = [this](std::string_view event, std::string payload) {
      std::lock_guard lock(mutex);
      events.push_back(std::string(event) + " " + payload);
    };
  }

  // Returns a copy made under the lock, so the caller can compare it while a command may still be
  // emitting.
  std::vector<std::string> emitted() {
    std::lock_guard lock(mutex);
    return events;
  }

  std::shared_ptr<FakeUpdater> fake = std::make_shared<FakeUpdater>();
  std::optional<std::string> obtain_error;
  UpdateCommandServices services;
  std::mutex mutex;
  std::vector<std::string> events;
  log::Capture logs;
};

// Runs the install once per case and compares the full event list, so a missing, extra or
// reordered event fails as much as a wrong number.
TEST_F(UpdateCommandsTest, ProgressEventsFollowEachChunkInOrder) {
  struct Case {
    std::string_view name;
    std::optional<std::uint64_t> declared;
    std::vector<std::size_t> chunks;
    std::vector<std::string> events;
  };
  // The closing event is the same in every case because it carries nothing over from the chunks:
  // the count returns to 0, the total to null, and the percentage is fixed at 100.0.
  const std::string installing =
      R"(update-progress {"status":"installing","downloadedBytes":0,"totalBytes":null,"percentage":100.0})";
  // Bytes add up over the chunks: 400 of 1000 gives 40.0, then 400 + 600 gives 100.0. Without a
  // declared size, or with a size of 0, there is nothing to divide by and the percentage stays
  // null. One byte of 3 must print as 33.33333333333333, which is 1/3 times 100; 100 divided by 3
  // would print a last digit more. "started" comes with the first chunk, so a download without
  // chunks reports "installing" alone.
  const Case cases[] = {
      {"declared size, two chunks",
       1000,
       {400, 600},
       {R"(update-progress {"status":"started","downloadedBytes":0,"totalBytes":1000,"percentage":null})",
        R"(update-progress {"status":"downloading","downloadedBytes":400,"totalBytes":1000,"percentage":40.0})",
        R"(update-progress {"status":"downloading","downloadedBytes":1000,"totalBytes":1000,"percentage":100.0})",
        installing}},
      {"no declared size",
       std::nullopt,
       {5, 7},
       {R"(update-progress {"status":"started","downloadedBytes":0,"totalBytes":null,"percentage":null})",
        R"(update-progress {"status":"downloading","downloadedBytes":5,"totalBytes":null,"percentage":null})",
        R"(update-progress {"status":"downloading","downloadedBytes":12,"totalBytes":null,"percentage":null})",
        installing}},
      {"a share that is not rounded",
       3,
       {1},
       {R"(update-progress {"status":"started","downloadedBytes":0,"totalBytes":3,"percentage":null})",
        R"(update-progress {"status":"downloading","downloadedBytes":1,"totalBytes":3,"percentage":33.33333333333333})",
        installing}},
      {"declared size zero",
       0,
       {4},
       {R"(update-progress {"status":"started","downloadedBytes":0,"totalBytes":0,"percentage":null})",
        R"(update-progress {"status":"downloading","downloadedBytes":4,"totalBytes":0,"percentage":null})",
        installing}},
      {"no chunk at all", 10, {}, {installing}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->declared = c.declared;
    fake->chunks = c.chunks;
    // The fixture lives through the whole loop, so the events of the previous case must go before
    // the next run.
    events.clear();
    const auto result = download_and_install_update_with_logging(services);
    EXPECT_EQ(
        json::to_text(result),
        R"({"success":true,"message":"Update to version 1.0.4 installed successfully","needsRestart":true})");
    EXPECT_EQ(emitted(), c.events);
  }
}

// Covers the ways an install can end without success. Each is an ordinary answer with success and
// needs_restart false, and the prefix of the message tells which step failed.
TEST_F(UpdateCommandsTest, InstallAnswersForEveryOutcome) {
  struct Case {
    std::string_view name;
    std::optional<std::string> obtain_error;
    std::expected<std::optional<Update>, std::string> check;
    bool stream_breaks;
    std::expected<void, std::string> installed;
    std::string_view message;
    std::size_t events;
  };
  // Shaped like a system error with a path in it. The expected message has the fixed permission
  // text instead, so neither the path nor the error number reaches the answer.
  const std::unexpected<std::string> denied(
      "could not replace the program file `/opt/h`: Permission denied (os error 13)");
  // The event counts follow from the two chunks set below. Failing before the download gives 0; a
  // broken stream gives "started" and two "downloading", so 3; a failure after the finish callback
  // adds "installing", so 4.
  const Case cases[] = {
      {"no updater",
       "no update endpoint is configured",
       std::nullopt,
       false,
       {},
       "Failed to get updater: no update endpoint is configured",
       0},
      {"no update", std::nullopt, std::nullopt, false, {}, "No update available", 0},
      {"check fails",
       std::nullopt,
       std::unexpected(std::string("`u` answered 404 Not Found")),
       false,
       {},
       "Failed to check for update: `u` answered 404 Not Found",
       0},
      {"stream breaks", std::nullopt, std::optional<Update>(sample_update()), true,
       std::unexpected(std::string("could not fetch `u`: transfer closed")),
       "Installation failed: could not fetch `u`: transfer closed", 3},
      {"permission denied", std::nullopt, std::optional<Update>(sample_update()), false, denied,
       "Installation failed: Permission denied. The updater cannot write to the installation directory.\n"
       "This is a known issue with RPM packages on Fedora.",
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    obtain_error = c.obtain_error;
    fake->check_result = c.check;
    fake->chunks = {10, 20};
    fake->declared = 30;
    fake->stream_breaks = c.stream_breaks;
    fake->install_result = c.installed;
    events.clear();
    const auto result = download_and_install_update_with_logging(services);
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.needs_restart);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(emitted().size(), c.events);
  }
}

// The words are tried in a fixed order, so a text with several of them gets the detail of the one
// ranked first, wherever it stands in the text.
TEST(InstallFailureDetailTest, TheFirstMatchingWordGivesTheDetail) {
  const std::string permission =
      "Permission denied. The updater cannot write to the installation directory.\n"
      "This is a known issue with RPM packages on Fedora.";
  // The first two texts also contain "Permission denied", yet the package and authentication
  // details win. The Spanish text shows that the permission detail does not depend on the English
  // wording. Matching is case-sensitive: "permission denied" in lower case, with no error number,
  // comes back unchanged, as does any text without a known word.
  const std::pair<std::string_view, std::string> cases[] = {
      {"x PackageInstallFailed y Permission denied",
       "Package installation failed. This may be due to:\n- Missing root/admin privileges (pkexec dialog was "
       "cancelled)\n- Package manager (rpm/dpkg) reported an error\n- Incompatible package architecture"},
      {"AuthenticationFailed and Permission denied",
       "Authentication failed. The password dialog was cancelled or invalid credentials provided."},
      {"InvalidUpdaterFormat", "Downloaded file is not a valid package format for this system."},
      {"no se pudo: Permiso denegado (os error 13)", permission},
      {"open: Permission denied (os error 13)", permission},
      {"permission denied", "permission denied"},
      {"update signature does not verify", "update signature does not verify"},
  };
  for (const auto& [text, detail] : cases) {
    EXPECT_EQ(install_failure_detail(text), detail) << text;
  }
}

// Every outcome of a check is an answer of the same shape, with the failure in its error field. A
// failed check reads "Update check failed: " here, while the install command words the same
// failure as "Failed to check for update: ".
TEST_F(UpdateCommandsTest, CheckAnswersForEveryOutcomeWithoutTouchingAnythingElse) {
  struct Case {
    std::string_view name;
    std::optional<std::string> obtain_error;
    std::expected<std::optional<Update>, std::string> check;
    std::string_view answer;
  };
  // downloadUrl is null even when an update exists, although the sample update carries an address.
  // The quotes and line break in the notes must come out escaped in the JSON text.
  const Case cases[] = {
      {"no updater", "no update endpoint is configured", std::nullopt,
       R"({"available":false,"currentVersion":"1.0.3","latestVersion":null,"downloadUrl":null,"releaseNotes":null,)"
       R"("error":"Failed to get updater: no update endpoint is configured"})"},
      {"check fails", std::nullopt,
       std::unexpected(std::string("could not fetch `u`: Couldn't connect to server")),
       R"({"available":false,"currentVersion":"1.0.3","latestVersion":null,"downloadUrl":null,"releaseNotes":null,)"
       R"("error":"Update check failed: could not fetch `u`: Couldn't connect to server"})"},
      {"no update", std::nullopt, std::nullopt,
       R"({"available":false,"currentVersion":"1.0.3","latestVersion":null,"downloadUrl":null,"releaseNotes":null,)"
       R"("error":null})"},
      {"update with notes", std::nullopt, std::optional<Update>(sample_update("Line \"one\"\nline two")),
       R"({"available":true,"currentVersion":"1.0.3","latestVersion":"1.0.4","downloadUrl":null,)"
       R"("releaseNotes":"Line \"one\"\nline two","error":null})"},
      {"update without notes", std::nullopt, std::optional<Update>(sample_update(std::nullopt)),
       R"({"available":true,"currentVersion":"1.0.3","latestVersion":"1.0.4","downloadUrl":null,)"
       R"("releaseNotes":null,"error":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    obtain_error = c.obtain_error;
    fake->check_result = c.check;
    EXPECT_EQ(json::to_text(check_update_with_logging(services)), c.answer);
  }
  // Looked at once after the loop, so it covers all the cases above: a check sends no event and
  // starts no install.
  EXPECT_TRUE(emitted().empty());
  EXPECT_EQ(fake->installs, 0);
}

// The captured records pile up over the test, so each count below also depends on which commands
// ran before it.
TEST_F(UpdateCommandsTest, StepsAreLoggedWithTheirFields) {
  (void)check_update_with_logging(services);
  const auto available = logs.find("Update available!");
  ASSERT_EQ(available.size(), 1u);
  EXPECT_EQ(available[0].target, "halcyra_lib");
  EXPECT_EQ(available[0].field("version")->text, "1.0.4");
  EXPECT_EQ(available[0].field("current_version")->text, "1.0.3");
  const auto details = logs.find("Update details");
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0].level, log::Level::Debug);
  // Optional values are logged in the form Some("...") or None, so a missing date or body can be
  // told from an empty one.
  EXPECT_EQ(details[0].field("date")->text, R"(Some("2026-12-01T09:00:00Z"))");
  EXPECT_EQ(details[0].field("body")->text, R"(Some("Calmer reminders"))");
  // The capture sees the debug record, but the default filter drops that level for this target, so
  // the release notes stay out of a log kept with default settings.
  EXPECT_FALSE(log::Filter::defaults().allows(log::Level::Debug, details[0].target));

  fake->declared = std::nullopt;
  fake->chunks = {3};
  (void)download_and_install_update_with_logging(services);
  const auto started = logs.find("Download started");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].field("content_length")->text, "None");
  const auto progress = logs.find("Download progress");
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].field("downloaded_bytes")->text, "3");
  EXPECT_EQ(progress[0].field("chunk_length")->text, "3");
  // One record each: the install has run once so far, and the earlier check alone logs none of
  // these messages.
  for (const auto message : {"Checking for update before download...", "Update found, preparing to download",
                             "Starting download and install...", "Download finished, starting installation",
                             "Update installed successfully!"}) {
    EXPECT_EQ(logs.find(message).size(), 1u) << message;
  }

  obtain_error = "no update endpoint is configured";
  (void)check_update_with_logging(services);
  const auto failed = logs.find("Failed to get updater instance");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].level, log::Level::Error);
  // The log field holds the bare reason; the prefix "Failed to get updater: " belongs to the
  // answer.
  EXPECT_EQ(failed[0].field("error")->text, "no update endpoint is configured");
}

// Both commands are registered as deferred, and a failed update is still a successful reply whose
// JSON tells of the failure. A caller therefore need not handle a rejected call as well.
TEST_F(UpdateCommandsTest, BothCommandsAnswerFromTheirLaneAndNeverRejectACall) {
  ManagedState managed;
  TaskRuntime tasks{1};
  CommandRegistry registry{managed, tasks};
  register_update_commands(registry, services);
  EXPECT_EQ(registry.thread_of("check_update_with_logging"), CommandThread::Deferred);
  EXPECT_EQ(registry.thread_of("download_and_install_update_with_logging"), CommandThread::Deferred);
  // A download on the lane reports its progress as it goes.
  fake->declared = 10;
  fake->chunks = {10};
  EXPECT_EQ(
      registry.call("download_and_install_update_with_logging"),
      R"({"success":true,"message":"Update to version 1.0.4 installed successfully","needsRestart":true})");
  // One chunk of 10 gives "started", "downloading" and "installing".
  EXPECT_EQ(emitted().size(), 3u);

  obtain_error = "no update endpoint is configured";
  EXPECT_EQ(
      registry.call("download_and_install_update_with_logging"),
      R"({"success":false,"message":"Failed to get updater: no update endpoint is configured","needsRestart":false})");
  // obtain_error is still set, so this check fails too, and an argument the command does not know
  // is passed over instead of refusing the call.
  const auto checked = registry.call("check_update_with_logging", {{"ignored", 1}});
  ASSERT_TRUE(checked.has_value());
  EXPECT_NE(checked->find(R"("available":false)"), std::string::npos);
  tasks.shutdown();
}

// The answers of calls dispatched without waiting, as they come.
class Answers {
 public:
  // The sink refers to this object, so an Answers must outlive every call dispatched with it.
  // Replies may arrive on any thread and are kept in order of arrival.
  ReplySink sink() {
    return [this](CommandReply reply) {
      std::lock_guard lock(m_mutex);
      m_answers.push_back(std::move(reply));
      m_changed.notify_all();
    };
  }
  // Returns what has arrived once there are enough replies or the time is up. The result can hold
  // fewer than count, so callers check its size before they index it.
  std::vector<CommandReply> wait_for(std::size_t count, std::chrono::seconds bound) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, bound, [&] { return m_answers.size() >= count; });
    return m_answers;
  }
  std::size_t count() {
    std::lock_guard lock(m_mutex);
    return m_answers.size();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<CommandReply> m_answers;
};

// The lane holds a fixed number of waiting calls; one more is answered at once, and the calls still
// waiting when the program ends are answered as stopped, each call once.
TEST_F(UpdateCommandsTest, ACallBeyondTheLanesRoomAndTheCallsItDropsAreAnsweredOnce) {
  ManagedState managed;
  TaskRuntime tasks{1};
  // Held by pointer so that the test can end the registry while calls are still waiting in it.
  auto registry = std::make_unique<CommandRegistry>(managed, tasks);
  register_update_commands(*registry, services);
  Answers answers;
  std::promise<void> entered;
  std::atomic<bool> first = true;
  fake->before_check = [&] {
    // exchange returns true for the first check and false afterwards. The guard matters because
    // setting a promise twice throws.
    if (first.exchange(false)) {
      entered.set_value();
      // The first check holds the lane until the refused call and the dropped ones have their answers.
      (void)answers.wait_for(1 + kUpdateQueueCapacity, 10s);
    }
  };
  ASSERT_TRUE(registry->dispatch(CommandCall("check_update_with_logging"), answers.sink()));
  // The first check must have left the queue before it is filled. Otherwise it would take up one
  // of the places and one more call than expected would be refused.
  ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
  // Sends one call more than the queue holds. With room for 4, say, 5 calls go out, 4 wait and the
  // fifth is refused. dispatch returns true for that one too, as its refusal arrives as a reply.
  for (std::size_t i = 0; i <= kUpdateQueueCapacity; ++i) {
    ASSERT_TRUE(registry->dispatch(CommandCall("check_update_with_logging"), answers.sink()));
  }
  const auto refused = answers.wait_for(1, 10s);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0],
            R"({"available":false,"currentVersion":"1.0.3","latestVersion":null,"downloadUrl":null,)"
            R"("releaseNotes":null,"error":"Update check failed: too many update requests are waiting"})");

  // The running check goes on only after the dropped calls are answered, so the registry has to
  // answer those without waiting for that check first. Ending it on another thread lets the test
  // bound the wait.
  auto ended = std::async(std::launch::async, [&registry] { registry.reset(); });
  ASSERT_EQ(ended.wait_for(10s), std::future_status::ready);
  const auto all = answers.wait_for(kUpdateQueueCapacity + 2, 10s);
  ASSERT_EQ(all.size(), kUpdateQueueCapacity + 2);
  // Order of arrival: the refusal at index 0, then the dropped calls, and last the first check,
  // which was let go by their answers and still finishes with its real result. With room for 4
  // that makes 6 replies.
  for (std::size_t i = 1; i <= kUpdateQueueCapacity; ++i) {
    EXPECT_EQ(nlohmann::json::parse(*all[i]).at("error"),
              "Update check failed: the transfer was stopped because the program is ending");
  }
  EXPECT_EQ(nlohmann::json::parse(*all.back()).at("latestVersion"), "1.0.4");
  tasks.shutdown();
}

// The program's end undone at the end of a test, whatever its checks found.
struct TransfersAllowedAfterwards {
  ~TransfersAllowedAfterwards() { net::allow_transfers_again(); }
};

// Update checks through a proxy that never answers wait half a minute each. They wait apart from the
// program's four workers, which the asynchronous command bodies, sounds and notifications share: those
// go on at once, and every check still answers once it ends (here, as on the program's way out, when
// the transfers are stopped).
TEST(UpdateCommandLaneTest, ChecksWaitingForASilentServerHoldNoWorkerAndStillAnswer) {
  // Declared first and so destroyed last: transfers are allowed again after the registry and the
  // workers are gone, even if an assertion leaves the test early.
  TransfersAllowedAfterwards allowed;
  SilentServer silent;
  updater::UpdaterOptions options;
  options.endpoints = {silent.base_url()};
  options.current_version = *SemVer::parse("1.0.3");
  options.platform = updater::current_platform_key();
  const updater::UpdaterService service(options);
  UpdateCommandServices services;
  services.current_version = "1.0.3";
  services.obtain_updater = [&service] { return service.obtain(); };

  ManagedState managed;
  TaskRuntime tasks{4};
  CommandRegistry registry{managed, tasks};
  register_update_commands(registry, services);
  registry.add("get_timer_state", CommandThread::Task, [](CommandContext&) { return reply_null(); });

  Answers checks;
  // Six checks against four workers: if checks ran on the workers, they would take all four and
  // neither the task nor the command below would get a turn.
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(registry.dispatch(CommandCall("check_update_with_logging"), checks.sink()));
  }
  // Makes sure that a check has really reached the server before the workers are tried.
  ASSERT_TRUE(silent.wait_for_connection());

  std::promise<void> notified;
  tasks.spawn([&notified] { notified.set_value(); });
  Answers bodies;
  ASSERT_TRUE(registry.dispatch(CommandCall("get_timer_state"), bodies.sink()));
  EXPECT_EQ(notified.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(bodies.wait_for(1, 10s), std::vector<CommandReply>{CommandReply("null")});
  // No check may have ended yet; otherwise the workers could have been free merely because the
  // waiting was over.
  EXPECT_EQ(checks.count(), 0u) << "the silent server answered";

  net::stop_all_transfers();
  const auto answers = checks.wait_for(6, 10s);
  ASSERT_EQ(answers.size(), 6u);
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer.has_value());
    const auto response = nlohmann::json::parse(*answer);
    EXPECT_EQ(response.at("available"), false);
    // Just the prefix is compared, since the reason may differ between a check cut off in its
    // transfer and one that had not begun.
    EXPECT_TRUE(response.at("error").get<std::string>().starts_with("Update check failed: ")) << *answer;
  }
  tasks.shutdown();
}

}  // namespace
}  // namespace halcyra
