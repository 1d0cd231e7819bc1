/*
 * Covers what the program asks of the desktop: opening addresses, revealing files and showing
 * notifications, plus the text that refuses file access. UrlOpener checks an address, and a
 * program name if one is given, against a permission scope before it calls the launcher; a fake
 * launcher records the calls, which tells a refusal from a failed launch. Notifications queues a
 * message and returns, and a thread of its own passes it to the notifier, so the tests wait for
 * that thread before they look at the outcome.
 */
#include "shell/extensions/opener.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "context/permission_authority.h"
#include "core/json/json.h"
#include "core/log.h"
#include "shell/extensions/file_access.h"
#include "shell/extensions/notifications.h"
#include "support/extension_fakes.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

using BoolResult = std::expected<bool, std::string>;
using VoidResult = std::expected<void, std::string>;

// The opener with the program's own scope, from its window permission set.
class UrlOpenerTest : public ::testing::Test {
 protected:
  static context::ScopeLists program_scope() {
    auto permissions = context::build_window_permissions();
    if (!permissions) {
      // ASSERT macros return without a value and so cannot be used in a function that returns one.
      // The failure is recorded here, and the empty scope lets the test run on.
      ADD_FAILURE() << permissions.error();
      return {};
    }
    return permissions->global_scope("opener");
  }

  // Declared before the opener, whose initialiser copies this pointer. The test keeps its share to
  // read the calls and to make launches fail.
  std::shared_ptr<FakeDesktopLauncher> launcher = std::make_shared<FakeDesktopLauncher>();
  UrlOpener opener{program_scope(), launcher};
};

TEST_F(UrlOpenerTest, OnlyWebMailAndTelephoneAddressesReachTheDefaultApplication) {
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.org/help?q=1#top", true},
      {"http://localhost:8080/", true},
      {"mailto:team@example.org?subject=Hi", true},
      {"tel:+34 600 000 000", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"HTTPS://example.org/", false},
      {"ftp://example.org/file", false},
      {"halcyra://localhost/settings", false},
      {"", false},
  };
  // Collects only the addresses that should open. Comparing the whole list at the end also proves
  // that no refused address got as far as the launcher.
  std::vector<std::string> expected_calls;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto opened = opener.open_url(c.url);
    EXPECT_EQ(opened.has_value(), c.opens);
    if (c.opens) {
      expected_calls.push_back(std::string("open ") + c.url);
    } else {
      EXPECT_EQ(opened.error(), std::string("Not allowed to open url ") + c.url);
    }
  }
  EXPECT_EQ(launcher->calls(), expected_calls);
}

TEST_F(UrlOpenerTest, NoEntryOfTheScopeNamesAProgramToOpenWith) {
  // The address alone would be allowed. Naming a program is what gets it refused, because the
  // scope entry has to permit the program too.
  auto opened = opener.open_url("https://example.org/", "firefox");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "Not allowed to open url https://example.org/ with firefox");
  // With a scope entry that names the program, the address goes to that program.
  context::ScopeLists scope;
  scope.allow.push_back(nlohmann::json{{"url", "https://*"}, {"app", "firefox"}});
  UrlOpener with_app(scope, launcher);
  EXPECT_TRUE(with_app.open_url("https://example.org/", "firefox").has_value());
  // The launcher is shared by both openers, so this single call also shows that the refused
  // attempt above never reached it.
  EXPECT_EQ(launcher->calls(), (std::vector<std::string>{"open https://example.org/ with firefox"}));
}

TEST_F(UrlOpenerTest, LaunchFailuresAndRefusedLinksAreReported) {
  // The fake still records a call that it fails, which is why "open tel:123" is in the list at the
  // end.
  launcher->fail_with("No application is registered as handling this file");
  auto opened = opener.open_url("tel:123");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "Failed to open url tel:123: No application is registered as handling this file");

  log::Capture capture;
  // A followed link has no caller to take an error, so the log record is the only sign of the
  // refusal.
  opener.open_link(LinkClick{"file:///etc/passwd", "settings"});
  auto warnings = capture.find("Failed to open a followed link");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].field("error")->text, "Not allowed to open url file:///etc/passwd");
  EXPECT_EQ(launcher->calls(), (std::vector<std::string>{"open tel:123"}));
}

TEST_F(UrlOpenerTest, RevealingNeedsAnAbsolutePathThatExists) {
  TempDir dir;
  const auto item = dir.path() / "custom.png";
  std::ofstream(item) << "png";
  EXPECT_TRUE(opener.reveal_item_in_dir(item).has_value());
  EXPECT_EQ(launcher->calls(), (std::vector<std::string>{"reveal " + item.string()}));

  // The complaint is about the relative path, not about a missing file, so that check comes before
  // the one for existence.
  auto relative = opener.reveal_item_in_dir("custom.png");
  ASSERT_FALSE(relative.has_value());
  EXPECT_EQ(relative.error(), "Failed to reveal custom.png: the path is not absolute");
  auto missing = opener.reveal_item_in_dir(dir.path() / "gone.png");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "Failed to reveal " + (dir.path() / "gone.png").string() +
                                 ": No such file or directory (os error 2)");
  // Still only the first reveal: neither failure was passed on to the launcher.
  EXPECT_EQ(launcher->calls().size(), 1u);
}

TEST(FileAccessTest, TheRefusalNamesThePathSoThatItCannotDisguiseTheMessage) {
  EXPECT_EQ(file_access_refusal("/home/ana/.ssh/id_ed25519"),
            R"(Access to "/home/ana/.ssh/id_ed25519" is not allowed: the pages have no file access)");
  // The quote and the line break inside the path come out as \" and \n, so the path cannot end its
  // own quotes or start a new line in the message.
  EXPECT_EQ(file_access_refusal("a\"\nb"),
            R"(Access to "a\"\nb" is not allowed: the pages have no file access)");
}

// Hands a notification over and waits (at most 10 s) for the sending thread to say how it went.
VoidResult post_and_wait(Notifications& notifications, std::string_view title, std::string_view body) {
  // Shared with the callback, which may still run after the wait below has given up. A promise
  // local to this function would be gone by then.
  auto outcome = std::make_shared<std::promise<VoidResult>>();
  auto done = outcome->get_future();
  // A refusal to queue is returned at once. Waiting would be pointless, since nothing was handed
  // to the sending thread.
  if (auto queued = notifications.show_notification(
          title, body, [outcome](const VoidResult& result) { outcome->set_value(result); });
      !queued) {
    return queued;
  }
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    return std::unexpected(std::string("the notification was never sent"));
  }
  return done.get();
}

TEST(NotificationsTest, NotificationsGoToTheNotifierAndArePermittedWithoutAsking) {
  log::Capture logs;
  auto notifier = std::make_shared<FakeNotifier>();
  Notifications notifications(notifier);
  EXPECT_EQ(post_and_wait(notifications, "Meeting started", "Breaks wait until it ends"), VoidResult());
  notifier->fail_with("The name org.freedesktop.Notifications was not provided by any .service files");
  EXPECT_EQ(post_and_wait(notifications, "Time for a break!", ""),
            VoidResult(std::unexpected(
                "The name org.freedesktop.Notifications was not provided by any .service files")));
  // The failed notification is in the list as well. The fake joins title and body with a bar, so
  // an empty body leaves the bar at the end.
  EXPECT_EQ(notifier->shown(), (std::vector<std::string>{"Meeting started | Breaks wait until it ends",
                                                         "Time for a break! | "}));
  auto failed = logs.find("Failed to show notification");
  // One record for two notifications: the successful one logs nothing under this message.
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].field("error")->text,
            "The name org.freedesktop.Notifications was not provided by any .service files");
  EXPECT_EQ(json::to_text(notifications.request_permission()), R"("granted")");
  EXPECT_EQ(notifications.permission_state(), NotificationPermission::Granted);

  // Without a notifier the given reason comes back from the call itself, and nothing is queued.
  Notifications unavailable(nullptr, "libnotify could not be initialised");
  EXPECT_EQ(unavailable.show_notification("a", "b"),
            VoidResult(std::unexpected("libnotify could not be initialised")));
}

// A notification server that has taken the bus name but never answers used to hold the caller (the main
// thread, for the meeting notices) for the bus's whole time-out. Now the caller only hands it over.
TEST(NotificationsTest, ACallerNeverWaitsForTheServer) {
  auto notifier = std::make_shared<FakeNotifier>();
  // From here on the fake keeps the sending thread inside its call until release, like a server
  // that does not answer.
  notifier->hold();
  Notifications notifications(notifier);

  EXPECT_TRUE(notifications.show_notification("Meeting started", "one").has_value());
  // Makes sure that the first notification has left the queue and is stuck in the notifier before
  // the second one is handed over.
  ASSERT_TRUE(notifier->wait_for_calls(1));
  // The first one is still with the server; the next one is taken all the same.
  EXPECT_TRUE(notifications.show_notification("Meeting ended", "two").has_value());
  EXPECT_NE(notifier->callers().at(0), std::this_thread::get_id());

  notifier->release();
  // The second can be sent only after the first returns, so the list below has a settled order.
  ASSERT_TRUE(notifier->wait_for_calls(2));
  EXPECT_EQ(notifier->shown(), (std::vector<std::string>{"Meeting started | one", "Meeting ended | two"}));
}

// While the server keeps one notification, the waiting ones are bounded.
TEST(NotificationsTest, TooManyWaitingNotificationsAreRefused) {
  auto notifier = std::make_shared<FakeNotifier>();
  notifier->hold();
  Notifications notifications(notifier);
  ASSERT_TRUE(notifications.show_notification("held", "").has_value());
  // Needed for the count: until the sending thread has taken the first notification, it would
  // still be waiting itself, and the last turn of the loop would be refused.
  ASSERT_TRUE(notifier->wait_for_calls(1));
  for (std::size_t i = 0; i < Notifications::kMaxWaiting; ++i) {
    ASSERT_TRUE(notifications.show_notification("waiting", "").has_value());
  }
  // One notification is with the server and kMaxWaiting are queued, so this is the first without a
  // place.
  EXPECT_EQ(notifications.show_notification("one too many", ""),
            VoidResult(std::unexpected("too many notifications are waiting for the notification server")));
  // Lets the sending thread go on before the Notifications object is destroyed at the end of the
  // scope; it would otherwise still be stuck in the fake.
  notifier->release();
}

}  // namespace
}  // namespace halcyra

namespace halcyra {
namespace {

// The real launcher, where it can fail without starting anything.
TEST(GioDesktopLauncherTest, AddressesNoApplicationTakesAndUnknownApplicationsFail) {
  auto launcher = platform::create_gio_desktop_launcher();
  auto scheme = launcher->open_uri("halcyra-test-no-such-scheme:nothing");
  ASSERT_FALSE(scheme.has_value());
  // Only the presence of a reason is checked for the scheme, while the text for an unknown
  // application is compared in full.
  EXPECT_FALSE(scheme.error().empty());
  auto app = launcher->open_uri_with("https://example.org/", "halcyra-test-no-such-app");
  ASSERT_FALSE(app.has_value());
  EXPECT_EQ(app.error(), "No installed application is called halcyra-test-no-such-app");
}

}  // namespace
}  // namespace halcyra
