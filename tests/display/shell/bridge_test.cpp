/*
 * Drives real pages from the native side and checks both ends of the bridge between them. A test
 * opens a window through the fixture, runs script in it with `js`, and compares the JSON text of
 * what the script returned, so a string result still carries its quotes. `call_script` turns a
 * rejected invoke into an ordinary `{"error": ...}` value, which means a failed `js` points at the
 * script itself and not at the command. The fixture's counters then tell whether a call got as far
 * as a native command.
 */
#include <fstream>

#include "core/json/json.h"
#include "shell_fixture.h"

namespace halcyra::testing_shell {
namespace {

using BridgeDisplayTest = ShellDisplayTest;

// What a page's call gives back, as the page sees it: {"ok": value} or {"error": the rejection}.
constexpr std::string_view kCall = R"(
  try { return { ok: await window.__HALCYRA_SHELL__.core.invoke(%s) }; }
  catch (error) { return { error }; })";

// The arguments are pasted in as JavaScript source, so callers write the quotes themselves:
// `'echo'` becomes `invoke('echo')`.
std::string call_script(std::string_view arguments) {
  // Put together piece by piece: g++ 12 at -O3 reports a false -Wrestrict for `replace` here.
  const std::size_t at = kCall.find("%s");
  std::string script(kCall.substr(0, at));
  script += arguments;
  // Skips the two characters of the `%s` marker, which has to stay in kCall for the split to work.
  script += kCall.substr(at + 2);
  return script;
}

TEST_F(BridgeDisplayTest, APageCallReachesItsCommandAndGetsTheReply) {
  Window* window = open("settings", "/settings");
  ASSERT_NE(window, nullptr);
  auto reply = js(*window, call_script(R"('echo', { seconds: 60, note: 'ünïcode' })"));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  // Compared as parsed JSON because key order is not part of the contract: the page sends
  // `seconds` first, the expected text has `note` first. The non-ASCII note checks that text
  // survives the way there and back.
  EXPECT_EQ(nlohmann::json::parse(*reply),
            nlohmann::json::parse(R"({"ok":{"note":"ünïcode","seconds":60}})"));
  EXPECT_EQ(echo_calls, 1);
}

TEST_F(BridgeDisplayTest, ATaskCommandAnswersLaterFromItsWorker) {
  Window* window = open("settings", "/settings");
  ASSERT_NE(window, nullptr);
  auto reply = js(*window, call_script(R"('double_later', { value: 21 })"));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(*reply, R"({"ok":42})");
  // A command that answered on the spot would also give 42; this flag is what tells the two apart.
  EXPECT_TRUE(worker_replied);
}

TEST_F(BridgeDisplayTest, RefusalsRejectThePromiseWithTheBareErrorText) {
  Window* window = open("settings", "/settings");
  ASSERT_NE(window, nullptr);
  struct Case {
    const char* call;
    const char* error;
  };
  // In the last row the string alone is 4 * 1024 * 1024 characters, so the JSON around it pushes
  // the message over 4 MiB. The third row passes an argument object that lacks the `value` key.
  const Case cases[] = {
      {"'skip_break'", "Skip not allowed in current discipline mode"},
      {"'x'", "Command x not found"},
      {"'double_later', {}",
       "invalid args `value` for command `double_later`: command double_later missing required key value"},
      {"'echo', { note: 'x'.repeat(4 * 1024 * 1024) }", "the bridge message is larger than 4 MiB"},
  };
  for (const auto& c : cases) {
    // All rows share the same assertions, so the trace names the row that failed.
    SCOPED_TRACE(c.call);
    auto reply = js(*window, call_script(c.call));
    ASSERT_TRUE(reply.has_value()) << reply.error();
    // The rejection has to be a plain string; an Error object or a wrapper around the text would
    // not compare equal.
    EXPECT_EQ(nlohmann::json::parse(*reply), (nlohmann::json{{"error", c.error}}));
  }
}

TEST_F(BridgeDisplayTest, WindowShellCommandsFollowThePermissionSet) {
  Window* settings = open("settings", "/settings");
  Window* badge = open("cursor-badge", "/");
  ASSERT_NE(settings, nullptr);
  ASSERT_NE(badge, nullptr);
  auto granted =
      js(*settings, "return await window.__HALCYRA_SHELL__.window.getCurrentWindow().isVisible();");
  ASSERT_TRUE(granted.has_value()) << granted.error();
  EXPECT_EQ(*granted, "true");

  // The badge names its own label, so the refusal comes from what this window may do and not from
  // reaching for another window.
  auto refused = js(*badge, call_script(R"('plugin:window|show', { label: 'cursor-badge' })"));
  ASSERT_TRUE(refused.has_value()) << refused.error();
  EXPECT_EQ(nlohmann::json::parse(*refused),
            (nlohmann::json{{"error", "Command plugin:window|show not allowed by ACL"}}));
  // The program's own commands are not subject to the permission set.
  auto own = js(*badge, call_script("'echo'"));
  ASSERT_TRUE(own.has_value());
  // Invoking without a second argument gives the command an empty object, which echo returns as
  // `{}`.
  EXPECT_EQ(*own, R"({"ok":{}})");
}

TEST_F(BridgeDisplayTest, AFrameInsideAPageCannotSpeakForIt) {
  // Capturing starts before the window opens, so a refusal logged while the page is still loading
  // is counted too.
  log::Capture capture;
  Window* window = open("settings", "/frame-host");
  ASSERT_NE(window, nullptr);
  // The frame's answer arrives in its own time, after `open` has returned. A script that fails
  // meanwhile counts as "not yet".
  ASSERT_TRUE(spin_until([&] {
    auto done = js(*window, "return window.__frameReply !== undefined;");
    return done && *done == "true";
  }));
  auto seen = js(*window, "return { transport: window.__frameHasTransport, reply: window.__frameReply };");
  ASSERT_TRUE(seen.has_value()) << seen.error();
  auto result = nlohmann::json::parse(*seen);
  EXPECT_FALSE(result["transport"].get<bool>()) << "the transport lives in the top frame only";
  // The reply is JSON text held in a string inside the JSON result, hence the second parse.
  auto reply = nlohmann::json::parse(result["reply"].get<std::string>());
  EXPECT_FALSE(reply["ok"].get<bool>());
  EXPECT_EQ(echo_calls, 0) << "the frame's call never reached the command";
  EXPECT_EQ(capture.find("Refused a page message").size(), 1u);
  // The page itself still gets through.
  auto own = js(*window, call_script("'echo'"));
  ASSERT_TRUE(own.has_value());
  // One and not two: the frame's call has not reached the command late either.
  EXPECT_EQ(echo_calls, 1);
}

TEST_F(BridgeDisplayTest, EachLoadGetsItsOwnTransportAndTheNonceStaysHidden) {
  Window* window = open("settings", "/settings");
  ASSERT_NE(window, nullptr);
  auto first = js(*window, R"(
    const ipc = window.__HALCYRA_IPC__;
    return { label: ipc.label, keys: Object.keys(ipc).sort(), frozen: Object.isFrozen(ipc),
             text: JSON.stringify(ipc) };)");
  ASSERT_TRUE(first.has_value()) << first.error();
  auto seen = nlohmann::json::parse(*first);
  EXPECT_EQ(seen["label"], "settings");
  // The page sorts the keys, so the arrays can be compared in order. The list is exact: any
  // further enumerable property on the object, a nonce included, fails here.
  EXPECT_EQ(seen["keys"],
            nlohmann::json::parse(
                R"(["invoke","label","register_callback","run_callback","unregister_callback"])"));
  EXPECT_TRUE(seen["frozen"].get<bool>());

  // After a reload the new document talks to the native side as before, with a nonce of its own; the
  // earlier load's nonce no longer opens the door.
  const std::string old_nonce = window->impl().current_nonce;
  window->navigate("/settings?again=1");
  // The old document is also "complete", so readyState alone could be satisfied before the
  // navigation took effect; the query string shows that the new one is in place.
  ASSERT_TRUE(spin_until([&] {
    auto state = js(*window, "return location.search === '?again=1' && document.readyState === 'complete';");
    return state && *state == "true";
  }));
  EXPECT_NE(window->impl().current_nonce, old_nonce);
  auto reply = js(*window, call_script("'echo', { after: 'reload' }"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, R"({"ok":{"after":"reload"}})");
  // Posts straight to WebKit's message handler, past the injected transport, because only then can
  // the test choose which nonce is sent.
  auto stale = js(*window,
                  "return await window.webkit.messageHandlers.halcyra.postMessage("
                  "{cmd: 'echo', args: {}, nonce: '" +
                      old_nonce + "'});");
  ASSERT_TRUE(stale.has_value()) << stale.error();
  // The inner text is the bridge's reply, the outer layer the quoting of the script result. The
  // post itself resolves; the refusal is in `ok`.
  EXPECT_FALSE(nlohmann::json::parse(nlohmann::json::parse(*stale).get<std::string>())["ok"].get<bool>());
  // The one call is the echo after the reload.
  EXPECT_EQ(echo_calls, 1);
}

TEST_F(BridgeDisplayTest, PagesAreASecureContextWithModulesAndStorage) {
  Window* window = open("main", "/");
  ASSERT_NE(window, nullptr);
  // localStorage throws in a page with an opaque origin, and browsers refuse module scripts that
  // lack a JavaScript content type, so the header is checked along with the flag.
  auto seen = js(*window, R"(
    localStorage.setItem('k', 'v');
    const response = await fetch('/app.js');
    return { module: window.__moduleLoaded === true, secure: window.isSecureContext,
             storage: localStorage.getItem('k'), type: response.headers.get('content-type') };)");
  ASSERT_TRUE(seen.has_value()) << seen.error();
  EXPECT_EQ(nlohmann::json::parse(*seen),
            nlohmann::json::parse(R"({"module":true,"secure":true,"storage":"v","type":"text/javascript"})"));
}

TEST_F(BridgeDisplayTest, ImportedBackgroundsAreServedOnlyFromTheirFolder) {
  const auto data = shell->paths().data_dir;
  const auto backgrounds = data / "backgrounds";
  std::filesystem::create_directories(backgrounds);
  // The explicit length of 12 is the byte count expected from the fetch below. The bytes are only
  // fetched, never decoded, so they need not form a whole picture.
  std::ofstream(backgrounds / "custom.png", std::ios::binary) << std::string("\x89PNG\r\n\x1A\nfake", 12);
  // This file exists, one level above the served folder, so its refusal cannot be put down to a
  // missing file.
  std::ofstream(data / "settings.json") << "{}";
  Window* window = open("overlay-0", "/");
  ASSERT_NE(window, nullptr);
  std::string script = R"(
    const load = async (path) => {
      try {
        const response = await fetch('/__user-background/' + encodeURIComponent(path));
        return response.ok ? response.headers.get('content-type') + ' ' + (await response.arrayBuffer()).byteLength
                           : 'status ' + response.status;
      } catch (error) { return 'failed'; }
    };
    return [await load(@INSIDE@), await load(@OUTSIDE@)];)";
  // 8 and 9 are the lengths of the two markers. Dumping the path as JSON yields a quoted and
  // escaped JavaScript string literal.
  script.replace(script.find("@INSIDE@"), 8, nlohmann::json((backgrounds / "custom.png").string()).dump());
  script.replace(script.find("@OUTSIDE@"), 9, nlohmann::json((data / "settings.json").string()).dump());
  auto seen = js(*window, script);
  ASSERT_TRUE(seen.has_value()) << seen.error();
  // "failed" is the catch branch: the fetch itself rejects instead of returning an error status.
  EXPECT_EQ(nlohmann::json::parse(*seen), nlohmann::json::parse(R"(["image/png 12","failed"])"));
}

// Pages share what they load through WebKit's memory cache: the break windows of several screens show
// one decoded picture instead of one each. Once no open window shows it, the cache lets it go. Seen here
// through the picture's file, removed after the first window read it: a second window open beside the
// first gets it from the cache, a third opened after both closed finds it gone.
TEST_F(BridgeDisplayTest, APictureIsSharedWhileAWindowShowsItAndDroppedAfter) {
  const auto backgrounds = shell->paths().data_dir / "backgrounds";
  std::filesystem::create_directories(backgrounds);
  const auto picture = backgrounds / "shared.png";
  // 8 bits per sample, 4 by 3 pixels; the uneven size makes "4x3" recognisable in the results.
  GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 3);
  gdk_pixbuf_fill(pixels, 0x336699ff);
  ASSERT_TRUE(gdk_pixbuf_save(pixels, picture.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixels);
  // Both onload and onerror resolve the promise, so a missing picture ends the wait as well and
  // shows up as a natural size of 0x0.
  std::string script = R"(
    const image = new Image();
    const loaded = new Promise((resolve) => { image.onload = image.onerror = resolve; });
    image.src = '/__user-background/' + encodeURIComponent(@PATH@);
    document.body.append(image);
    await loaded;
    return image.naturalWidth + 'x' + image.naturalHeight;)";
  script.replace(script.find("@PATH@"), 6, nlohmann::json(picture.string()).dump());

  Window* first = open("overlay-0", "/overlay");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(js(*first, script), ScriptResult("\"4x3\""));
  // From here on the file cannot supply the picture, so a second "4x3" has to come from memory.
  std::filesystem::remove(picture);
  Window* second = open("overlay-1", "/overlay");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(js(*second, script), ScriptResult("\"4x3\""));

  first->destroy();
  second->destroy();
  // The third window reuses the label `overlay-0`, and no window may still hold the picture, so
  // both have to be gone from the shell first.
  ASSERT_TRUE(spin_until(
      [&] { return shell->window("overlay-0") == nullptr && shell->window("overlay-1") == nullptr; }));
  Window* third = open("overlay-0", "/overlay");
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(js(*third, script), ScriptResult("\"0x0\""));
}

}  // namespace
}  // namespace halcyra::testing_shell
