/*
 * Calls the shell extensions the way a page does and checks both the answer and the effect outside
 * the page. Most tests open a window, send a script expression through call(), and compare the
 * {"ok": ...} or {"error": ...} it yields with an exact value. The effect is then read from the
 * fixture's fakes, from files in the test's folder, or from the window itself. Window moves and
 * clicks take effect later than the call that causes them, so those checks poll with spin_until.
 * The updater test needs no page and works on the registration function directly.
 */
#include <fmt/format.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/file_io.h"
#include "display/shell/extensions/extensions_fixture.h"
#include "shell/extensions/updater_gate.h"

// From gdk/gdkx.h, whose X11 macros would clash with the code under test.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace halcyra::testing_shell {
namespace {

using PageCallsTest = ExtensionsDisplayTest;

// Covers allowed schemes, a refused scheme, a refused choice of program and a missing argument.
// The error texts are compared whole, so a change of wording breaks the test.
TEST_F(PageCallsTest, PagesOpenOnlyWebMailAndTelephoneAddresses) {
  Window* settings = open("settings", "/settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(call(*settings, "__HALCYRA_SHELL__.opener.openUrl('https://example.org/help')"), ok(nullptr));
  EXPECT_EQ(call(*settings, "__HALCYRA_SHELL__.opener.openUrl('mailto:team@example.org')"), ok(nullptr));
  EXPECT_EQ(call(*settings, "__HALCYRA_SHELL__.opener.openUrl('file:///etc/passwd')"),
            error("Not allowed to open url file:///etc/passwd"));
  // An https address passes above without a second argument; naming a program to open it with gets
  // it refused.
  EXPECT_EQ(call(*settings, "__HALCYRA_SHELL__.opener.openUrl('https://example.org/', 'firefox')"),
            error("Not allowed to open url https://example.org/ with firefox"));
  EXPECT_EQ(
      call(*settings, "__HALCYRA_SHELL__.core.invoke('plugin:opener|open_url', {})"),
      error("invalid args `url` for command `plugin:opener|open_url`: command plugin:opener|open_url missing "
            "required key url"));
  // The refused calls left no trace: only the two accepted addresses reached the launcher, in call
  // order.
  EXPECT_EQ(launcher->calls(),
            (std::vector<std::string>{"open https://example.org/help", "open mailto:team@example.org"}));
}

TEST_F(PageCallsTest, AFollowedLinkGoesThroughTheOpenersScope) {
  log::Capture capture;
  Window* settings = open("settings", "/settings");
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(js(*settings, R"(
    ['https://example.org/docs', 'tel:+34600000000'].forEach((href, index) => {
      const link = document.createElement('a');
      link.href = href;
      link.target = '_blank';
      link.textContent = href;
      link.style.cssText = `position:absolute; left:0; top:${index * 60}px; width:300px; height:50px; display:block`;
      document.body.appendChild(link);
    });
    return true;)"));
  // The X window id lets xdotool take its coordinates relative to this window, wherever it stands
  // on the screen.
  const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(settings->impl().window)));
  // The links are 50 px high and start at 0 and 60, so 25 and 85 are their vertical centres; x =
  // 20 lies within their 300 px width.
  for (int y : {25, 85}) {
    const auto command = fmt::format("xdotool mousemove --window {} 20 {} click 1", xid, y);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  ASSERT_TRUE(spin_until([&] { return launcher->calls().size() == 2; }));
  EXPECT_EQ(launcher->calls(),
            (std::vector<std::string>{"open https://example.org/docs", "open tel:+34600000000"}));
  // The links went to the launcher, and the settings page itself did not navigate away.
  EXPECT_EQ(settings->url(), "halcyra://localhost/settings");
}

TEST_F(PageCallsTest, FileAccessRefusesEveryPathAndReadsNothing) {
  Window* settings = open("settings", "/settings");
  ASSERT_NE(settings, nullptr);
  const std::string secret = (dir().path() / "secret.txt").string();
  std::ofstream(secret) << "do not show";
  // The expected text is built from the path alone, so all six operations must be refused with the
  // same message, whether or not the target exists.
  const std::string refusal = file_access_refusal(secret);
  for (const char* operation :
       {"readTextFile", "readFile", "exists", "readDir", "mkdir", "readTextFileLines"}) {
    SCOPED_TRACE(operation);
    EXPECT_EQ(
        call(*settings, fmt::format("__HALCYRA_SHELL__.fs.{}('{}', {{ baseDir: 14 }})", operation, secret)),
        error(refusal));
  }
  // The refused readTextFileLines above opened no reader, so there is no id 1 to continue from.
  EXPECT_EQ(
      call(*settings, "__HALCYRA_SHELL__.core.invoke('plugin:fs|read_text_file_lines_next', { rid: 1 })"),
      error("No open line reader has the id 1"));
  // This command is turned away by the permission check, with its own message, and not by the
  // refusal the calls above get.
  EXPECT_EQ(
      call(*settings,
           "__HALCYRA_SHELL__.core.invoke('plugin:fs|write_text_file', { path: '/home/user/notes.txt' })"),
      error("Command plugin:fs|write_text_file not allowed by ACL"));
  EXPECT_FALSE(std::filesystem::exists(dir().path() / "made")) << "mkdir made nothing";
}

// Follows the switch through its full cycle: off at first, on with the entry file written, off
// again with the file removed. The page's answer and the file on disk are both checked.
TEST_F(PageCallsTest, LaunchAtLoginIsSwitchedFromThePage) {
  Window* settings = open("settings", "/settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(call(*settings, "__HALCYRA_SHELL__.autostart.isEnabled()"), ok(false));
  EXPECT_EQ(call(*settings, "__HALCYRA_SHELL__.autostart.enable()"), ok(nullptr));
  EXPECT_EQ(call(*settings, "__HALCYRA_SHELL__.autostart.isEnabled()"), ok(true));
  EXPECT_EQ(read_file(autostart->config().entry_file), autostart_entry_text(autostart->config()));
  EXPECT_EQ(call(*settings, "__HALCYRA_SHELL__.autostart.disable()"), ok(nullptr));
  EXPECT_FALSE(std::filesystem::exists(autostart->config().entry_file));
}

TEST_F(PageCallsTest, APageEndsTheEventLoopWithItsExitCode) {
  // The page asks to exit as soon as it has loaded; run() then returns its code.
  guint asking = 0;
  // The window is made inside the start callback because run() blocks until the page asks to exit.
  // A failure to make it is handed back as the callback's error.
  auto code = shell->run([&asking](Shell& running) -> std::expected<void, std::string> {
    WindowDescription description;
    description.label = "settings";
    description.route = "/settings";
    auto made = running.create_window(description);
    if (!made) {
      return std::unexpected(made.error());
    }
    // Retries every 20 ms because the first runs may come before the page has its bridge; such a
    // run does nothing. __asked makes the page ask only once, however often the timer fires.
    asking = g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
          static_cast<Window*>(data)->evaluate_script(
              "if (window.__HALCYRA_SHELL__ && !window.__asked) { window.__asked = true; "
              "window.__HALCYRA_SHELL__.process.exit(7); }");
          return G_SOURCE_CONTINUE;
        },
        *made);
    return {};
  });
  // The callback always asks to continue, so the timer lives until removed here. Left in place, it
  // could fire later with a pointer to a window that is gone. Zero means that no timer was
  // started.
  if (asking != 0) {
    g_source_remove(asking);
  }
  ASSERT_TRUE(code.has_value()) << code.error();
  EXPECT_EQ(*code, 7);
}

TEST_F(PageCallsTest, ARelaunchLetsGoOfTheLockAndReportsAFailedStart) {
  Window* settings = open("settings", "/settings");
  ASSERT_NE(settings, nullptr);
  // The fixture's fake exec returns an error where a real one would replace the process, so the
  // page gets that error behind the "Failed to restart: " prefix.
  EXPECT_EQ(
      call(*settings, "__HALCYRA_SHELL__.process.relaunch()"),
      error("Failed to restart: Cannot start /usr/bin/halcyra: No such file or directory (os error 2)"));
  // The fake notes the program, its last argument and the lock's state at the moment of the call.
  // The lock must already be free then, or the new process would find it taken.
  EXPECT_EQ(relaunches, (std::vector<std::string>{"/usr/bin/halcyra --minimized (lock released)"}));
  // After the failed start this process keeps running, so it must hold the lock again.
  EXPECT_TRUE(shell->state().try_get<SingleInstance>()->held());
}

TEST_F(PageCallsTest, WindowsMoveToNamedPlacesOnTheirScreen) {
  Window* panel = open("mini-panel", "/mini-panel");
  ASSERT_NE(panel, nullptr);
  // The outer size counts here, since the window's whole frame has to fit on the 1920 by 1080
  // screen. An outer size of 400 by 300 would give the corner (1520, 780).
  const PhysicalSize size = panel->outer_size();
  EXPECT_EQ(call(*panel, "__HALCYRA_SHELL__.positioner.moveWindow('BottomRight')"), ok(nullptr));
  const PhysicalPosition corner{static_cast<std::int32_t>(1920 - size.width),
                                static_cast<std::int32_t>(1080 - size.height)};
  EXPECT_TRUE(spin_until([&] { return panel->outer_position() == corner; })) << panel->outer_position().x;

  // Must come before the tray icon's state is set below; afterwards the same call succeeds.
  EXPECT_EQ(call(*panel, "__HALCYRA_SHELL__.positioner.moveWindowConstrained('TrayCenter')"),
            error("The tray icon's position is not known"));
  EXPECT_EQ(call(*panel,
                 "__HALCYRA_SHELL__.core.invoke('plugin:positioner|set_tray_icon_state', "
                 "{ position: { x: 1880, y: 0 }, size: { width: 24, height: 24 } })"),
            ok(nullptr));
  // Above an icon at the top of the screen, kept on the screen: flush with the top and right edges.
  EXPECT_EQ(call(*panel, "__HALCYRA_SHELL__.positioner.moveWindowConstrained('TrayCenter')"), ok(nullptr));
  // With an outer width of 400 this is (1520, 0).
  const PhysicalPosition top_right{static_cast<std::int32_t>(1920 - size.width), 0};
  EXPECT_TRUE(spin_until([&] { return panel->outer_position() == top_right; }));
  // An unknown name fails while the arguments are read. The message lists every accepted name in
  // order, so adding or reordering places changes this text.
  EXPECT_EQ(
      call(*panel, "__HALCYRA_SHELL__.positioner.moveWindow('Middle')"),
      error(
          "invalid args `position` for command `plugin:positioner|move_window`: unknown variant `Middle`, "
          "expected one of `TopLeft`, `TopRight`, `BottomLeft`, `BottomRight`, `TopCenter`, `BottomCenter`, "
          "`LeftCenter`, `RightCenter`, `Center`, `TrayLeft`, `TrayBottomLeft`, `TrayRight`, "
          "`TrayBottomRight`, `TrayCenter`, `TrayBottomCenter`"));
}

// Gives nothing when the file can't be read, can't be parsed or has no record for the label. Tests
// can therefore poll it before the file is first written, and also use it to show that a window
// was not recorded.
std::optional<WindowRecord> saved_record(const std::filesystem::path& file, std::string_view label) {
  auto text = read_file(file);
  if (!text) {
    return std::nullopt;
  }
  auto records = parse_window_state(*text);
  if (!records || !records->contains(label)) {
    return std::nullopt;
  }
  return records->find(label)->second;
}

TEST_F(PageCallsTest, TheMiniPanelsPositionIsSavedWhenItMovesAndWhenThePageAsks) {
  const auto file = dir().path() / "config" / ".window-state.json";
  Window* settings = open("settings", "/settings");
  Window* panel = open("mini-panel", "/mini-panel");
  ASSERT_NE(settings, nullptr);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(call(*panel, "__HALCYRA_SHELL__.windowState.filename()"), ok(".window-state.json"));

  // No save is requested here; the extension has to notice the move and write the file on its own.
  panel->set_position({300, 200});
  ASSERT_TRUE(spin_until([&] {
    auto saved = saved_record(file, "mini-panel");
    return saved && saved->x == 300 && saved->y == 200;
  })) << "a move is written once the window is still";

  // Asked from the settings page, yet it is the mini panel's record that gets saved. The settings
  // window is open at this point and still leaves no record.
  EXPECT_EQ(call(*settings, "__HALCYRA_SHELL__.windowState.saveWindowState()"), ok(nullptr));
  auto saved = saved_record(file, "mini-panel");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->width, panel->inner_size().width);
  EXPECT_FALSE(saved->visible) << "only the position is tracked";
  EXPECT_FALSE(saved_record(file, "settings").has_value()) << "only the mini panel is tracked";

  panel->close();
  // Waits until the shell has dropped the window, then expects the file and the extension's own
  // record to agree.
  ASSERT_TRUE(spin_until([&] { return shell->window("mini-panel") == nullptr; }));
  EXPECT_EQ(saved_record(file, "mini-panel"), window_state->record("mini-panel"));
}

TEST_F(PageCallsTest, OnlyASavedPositionOnAScreenIsRestoredAndOnlyWhenAsked) {
  // A folder apart from the "config" one used by the fixture's own extension, so the two don't
  // write over each other's file.
  const auto file = dir().path() / "restore" / ".window-state.json";
  WindowRecords records;
  // The position to restore is (1500, 700), well away from where the panel is put below.
  records["mini-panel"] = WindowRecord{120, 130, 1500, 700, 1500, 700, false, true, true, false};
  ASSERT_TRUE(write_file_atomically(file, window_state_text(records)).has_value());
  WindowStateExtension restoring(
      *shell, WindowStateConfig{file, [](std::string_view label) { return label == "mini-panel"; }});
  Window* panel = open("mini-panel", "/mini-panel");
  ASSERT_NE(panel, nullptr);
  // Gives the panel a known place first and waits for it to arrive, so that reaching (1500, 700)
  // later can only be the work of the restore.
  panel->set_position({10, 10});
  ASSERT_TRUE(spin_until([&] { return panel->outer_position() == PhysicalPosition{10, 10}; }));
  const PhysicalSize size = panel->inner_size();

  // Asking for the size alone succeeds but has no effect; the position comes back with the full
  // set of flags.
  ASSERT_TRUE(restoring.restore_state(*panel, kStateSize).has_value());
  ASSERT_TRUE(restoring.restore_state(*panel, kStateAll).has_value());
  EXPECT_TRUE(spin_until([&] { return panel->outer_position() == PhysicalPosition{1500, 700}; }));
  EXPECT_EQ(panel->inner_size(), size) << "the size is never restored";

  // A saved place on a screen that is gone: the window stays where it is, and that is no failure.
  WindowRecords gone;
  // x = 5000 lies far beyond the 1920 px wide screen.
  gone["mini-panel"] = WindowRecord{120, 130, 5000, 700, 5000, 700, false, true, true, false};
  ASSERT_TRUE(write_file_atomically(file, window_state_text(gone)).has_value());
  // A new extension object is made after the file is rewritten, instead of reusing the one made
  // with the earlier record.
  WindowStateExtension stale(
      *shell, WindowStateConfig{file, [](std::string_view label) { return label == "mini-panel"; }});
  EXPECT_TRUE(stale.restore_state(*panel).has_value());
  // A move would have reached the X server and come back as a configure event by now.
  gdk_display_sync(gdk_display_get_default());
  // Handles everything already queued without blocking, and stops once nothing is ready.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(panel->outer_position(), (PhysicalPosition{1500, 700}));

  // Through the page: an untracked window has nothing to restore.
  Window* settings = open("settings", "/settings");
  ASSERT_NE(settings, nullptr);
  // An untracked window is a quiet success, while a label that matches no window is an error.
  EXPECT_EQ(call(*settings, "__HALCYRA_SHELL__.windowState.restoreStateCurrent()"), ok(nullptr));
  EXPECT_EQ(call(*settings, "__HALCYRA_SHELL__.windowState.restoreState('nowhere')"),
            error("Window 'nowhere' not found"));
}

TEST_F(PageCallsTest, TheUpdaterIsRegisteredOnlyWhenTheConfigurationNamesAnEndpoint) {
  // Has to exist before the registration calls, whose log lines are counted at the end.
  log::Capture capture;
  int registered = 0;
  const auto register_updater = [&](Shell&) { ++registered; };
  const context::ExtensionSettings none;
  // An endpoint of nothing but spaces counts as none.
  context::ExtensionSettings blank{{"updater", nlohmann::json{{"endpoints", {"  "}}}}};
  // One usable address is enough: the number 7 is passed over, and the spaces around the address
  // do no harm.
  context::ExtensionSettings named{
      {"updater", nlohmann::json{{"endpoints", {7, " https://example.org/updates/latest.json "}}}}};
  EXPECT_FALSE(register_updater_extension(*shell, UpdaterGate::from_configuration(none), register_updater));
  EXPECT_FALSE(register_updater_extension(*shell, UpdaterGate::from_configuration(blank), register_updater));
  EXPECT_TRUE(register_updater_extension(*shell, UpdaterGate::from_configuration(named), register_updater));
  EXPECT_EQ(registered, 1);
  const auto decided = capture.find("Updater enabled by config");
  // One decision is logged per call, in call order: entry 0 belongs to the empty settings, entry 2
  // to the named endpoint. The two refused calls each add a skip message.
  ASSERT_EQ(decided.size(), 3u);
  EXPECT_EQ(decided[0].field("updater_enabled")->text, "false");
  EXPECT_EQ(decided[2].field("updater_enabled")->text, "true");
  EXPECT_EQ(capture.find("Updater disabled by config; skipping updater plugin registration").size(), 2u);
}

}  // namespace
}  // namespace halcyra::testing_shell
