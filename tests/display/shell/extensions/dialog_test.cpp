/*
 * Drives the page's file-open call against the GTK chooser it brings up, with the test standing in
 * for the user. Two tests start the call from page script, poll the toplevel windows until a
 * chooser is visible and answer it with a GTK response; the third passes bad options and expects
 * no chooser. The page keeps the outcome in window.__answer, undefined until the promise settles,
 * which the test polls and compares as JSON.
 */
#include <fstream>

#include "core/json/json.h"
#include "display/shell/extensions/extensions_fixture.h"

namespace halcyra::testing_shell {
namespace {

using DialogDisplayTest = ExtensionsDisplayTest;

// The dialog the file chooser shows on this desktop (no portal here: GTK's own dialog).
GtkFileChooserDialog* open_file_dialog() {
  // Stays null while no chooser is visible, so callers can poll on the result; with several
  // visible, the last in the list wins.
  GtkFileChooserDialog* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_FILE_CHOOSER_DIALOG(item->data);
    }
  }
  // Frees only the list; the windows in it are not referenced by it and stay with GTK.
  g_list_free(windows);
  return found;
}

std::vector<std::string> filter_names(GtkFileChooser* chooser) {
  std::vector<std::string> names;
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  for (GSList* item = filters; item != nullptr; item = item->next) {
    names.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(item->data)));
  }
  // The list is the caller's to free, but the filters belong to the chooser.
  g_slist_free(filters);
  return names;
}

TEST_F(DialogDisplayTest, ACancelledDialogAnswersNull) {
  Window* settings = open("settings", "/settings");
  ASSERT_NE(settings, nullptr);
  // The script stores the outcome and returns at once. If it awaited the dialog, js() would spin
  // until its timeout, because the dialog is answered only further down.
  ASSERT_TRUE(js(*settings, R"(
    window.__answer = undefined;
    __HALCYRA_SHELL__.dialog.open({ title: 'Choose a background', filters: [{ name: 'Images', extensions: ['png', 'jpg'] }] })
      .then((value) => { window.__answer = { ok: value }; }, (error) => { window.__answer = { error }; });
    return true;)"));
  GtkFileChooserDialog* dialog = nullptr;
  ASSERT_TRUE(spin_until([&] { return (dialog = open_file_dialog()) != nullptr; }));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Choose a background");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), settings->impl().window);
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_OPEN);
  EXPECT_EQ(filter_names(GTK_FILE_CHOOSER(dialog)), (std::vector<std::string>{"Images"}));
  auto pending = js(*settings, "return window.__answer === undefined;");
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(*pending, "true") << "the page waits while the dialog is open";

  // Stands in for a click on Cancel.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spin_until([&] {
    auto answered = js(*settings, "return window.__answer !== undefined;");
    return answered && *answered == "true";
  }));
  auto answer = js(*settings, "return window.__answer;");
  ASSERT_TRUE(answer.has_value());
  // A cancel resolves the promise with null, giving {"ok": null}; a rejection would have stored an
  // "error" key instead.
  EXPECT_EQ(nlohmann::json::parse(*answer), ok(nullptr));
}

TEST_F(DialogDisplayTest, AChosenFileComesBackAsItsPathOrAsAList) {
  const auto picture = dir().path() / "Photo.PNG";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // dialog reads the folder.
  std::ofstream(picture) << "png";
  Window* settings = open("settings", "/settings");
  ASSERT_NE(settings, nullptr);
  for (const bool multiple : {false, true}) {
    SCOPED_TRACE(multiple ? "multiple" : "single");
    // Doubled braces are literal ones for fmt. The bool prints as true or false, and dump() quotes
    // and escapes the path, so both are valid JavaScript literals. Resetting __answer keeps the
    // second round from seeing the first round's result.
    ASSERT_TRUE(js(*settings, fmt::format(R"(
      window.__answer = undefined;
      __HALCYRA_SHELL__.dialog.open({{ multiple: {}, defaultPath: {} }})
        .then((value) => {{ window.__answer = {{ ok: value }}; }}, (error) => {{ window.__answer = {{ error }}; }});
      return true;)",
                                          multiple, nlohmann::json(picture.string()).dump()))
                    .has_value());
    GtkFileChooserDialog* dialog = nullptr;
    ASSERT_TRUE(spin_until([&] { return (dialog = open_file_dialog()) != nullptr; }));
    // The dialog starts on the default path once it has read that folder.
    ASSERT_TRUE(spin_until([&] {
      // Null while nothing is selected, otherwise a newly allocated string that has to be freed on
      // every poll.
      char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      const bool on_picture = chosen != nullptr && picture == chosen;
      g_free(chosen);
      return on_picture;
    }));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spin_until([&] {
      auto answered = js(*settings, "return window.__answer !== undefined;");
      return answered && *answered == "true";
    }));
    auto answer = js(*settings, "return window.__answer;");
    ASSERT_TRUE(answer.has_value());
    const nlohmann::json path = picture.string();
    // The same file gives {"ok": path} in the single round and {"ok": [path]} in the multiple
    // round, a list even for one file.
    EXPECT_EQ(nlohmann::json::parse(*answer), ok(multiple ? nlohmann::json::array({path}) : path));
  }
}

TEST_F(DialogDisplayTest, MalformedOptionsAreRefusedBeforeAnyDialog) {
  Window* settings = open("settings", "/settings");
  ASSERT_NE(settings, nullptr);
  auto refused =
      call(*settings, "__HALCYRA_SHELL__.core.invoke('plugin:dialog|open', { options: { filters: 'png' } })");
  // Has to be fatal: indexing a missing "error" below would insert a null, and reading that as a
  // string throws.
  ASSERT_TRUE(refused.contains("error")) << refused.dump();
  EXPECT_TRUE(refused["error"].get<std::string>().starts_with(
      "invalid args `options` for command `plugin:dialog|open`"))
      << refused.dump();
  EXPECT_EQ(open_file_dialog(), nullptr);
}

}  // namespace
}  // namespace halcyra::testing_shell
