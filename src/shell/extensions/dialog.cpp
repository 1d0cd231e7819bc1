#include "shell/extensions/dialog.h"

#include <gtk/gtk.h>

#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/commands.h"
#include "core/json/record.h"
#include "core/log.h"
#include "shell/callback_guard.h"
#include "shell/extensions/extension_support.h"
#include "shell/internal.h"

namespace halcyra {

const json::RecordSchema<DialogFilter>& DialogFilter::json_schema() {
  static const json::RecordSchema<DialogFilter> schema(
      "DialogFilter",
      {json::field("name", &DialogFilter::name), json::field("extensions", &DialogFilter::extensions)});
  return schema;
}

const json::RecordSchema<OpenDialogOptions>& OpenDialogOptions::json_schema() {
  static const json::RecordSchema<OpenDialogOptions> schema(
      "OpenDialogOptions", {json::field("title", &OpenDialogOptions::title),
                            json::field("filters", &OpenDialogOptions::filters).or_default(),
                            json::field("multiple", &OpenDialogOptions::multiple).or_default(),
                            json::field("directory", &OpenDialogOptions::directory).or_default(),
                            json::field("defaultPath", &OpenDialogOptions::default_path)});
  return schema;
}

std::string extension_glob(std::string_view extension) {
  if (extension.starts_with("*.")) {
    extension.remove_prefix(2);
  } else if (extension.starts_with('.')) {
    extension.remove_prefix(1);
  }
  if (extension.empty() || extension == "*") {
    return "*";
  }
  std::string glob = "*.";
  for (const char c : extension) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalpha(byte) != 0) {
      glob += '[';
      glob += static_cast<char>(std::tolower(byte));
      glob += static_cast<char>(std::toupper(byte));
      glob += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      // Pattern characters in an extension stand for themselves.
      glob += '[';
      glob += c;
      glob += ']';
    } else {
      glob += c;
    }
  }
  return glob;
}

std::string open_dialog_reply(const std::optional<std::vector<std::string>>& chosen, bool multiple) {
  nlohmann::json answer;
  if (chosen && !chosen->empty()) {
    answer = multiple ? nlohmann::json(*chosen) : nlohmann::json(chosen->front());
  }
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

struct PendingDialog {
  OpenDialogDone done;
};

std::vector<std::string> chosen_files(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = files; item != nullptr; item = item->next) {
    paths.emplace_back(static_cast<const char*>(item->data));
  }
  g_slist_free_full(files, g_free);
  return paths;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  guarded("file dialog response", [&] {
    std::optional<std::vector<std::string>> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
      chosen = chosen_files(GTK_FILE_CHOOSER(dialog));
    }
    OpenDialogDone done = std::move(pending->done);
    done(std::move(chosen));
  });
  delete pending;
  // The reference the dialog was made with; it goes once the signal has returned.
  g_object_unref(dialog);
}

void apply_default_path(GtkFileChooser* chooser, const std::string& text) {
  const std::filesystem::path path(text);
  if (!path.is_absolute()) {
    return;
  }
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
  } else if (std::filesystem::exists(path, error)) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
  } else if (std::filesystem::is_directory(path.parent_path(), error)) {
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  }
}

}  // namespace

void show_open_dialog(Window* parent, const OpenDialogOptions& options, OpenDialogDone done) {
  const GtkFileChooserAction action =
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWindow* transient = parent == nullptr ? nullptr : parent->impl().window;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(options.title ? options.title->c_str() : nullptr,
                                                             transient, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple ? TRUE : FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  for (const auto& filter : options.filters) {
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(file_filter, extension_glob(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, file_filter);  // takes the floating reference
  }
  if (options.default_path) {
    apply_default_path(chooser, *options.default_path);
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), transient != nullptr ? TRUE : FALSE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new PendingDialog{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void register_dialog_extension(Shell& shell) {
  shell.add_deferred_plugin_command("plugin:dialog|open", [&shell](CommandContext& context, ReplySink reply) {
    auto options = context.arg<OpenDialogOptions>("options");
    if (!options) {
      reply(std::unexpected(options.error()));
      return;
    }
    Window* parent = context.call().window_label ? shell.window(*context.call().window_label) : nullptr;
    const bool multiple = options->multiple;
    show_open_dialog(parent, *options, [reply = std::move(reply), multiple](auto chosen) {
      log::debug(kExtensionLog, "File dialog closed",
                 {{"chosen", chosen ? static_cast<std::int64_t>(chosen->size()) : std::int64_t{-1}}});
      reply(open_dialog_reply(chosen, multiple));
    });
  });
}

}  // namespace halcyra
