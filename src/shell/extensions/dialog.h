#pragma once

// File dialogs for the pages: "plugin:dialog|open" shows the desktop's file chooser (GtkFileChooserNative,
// which goes through the desktop portal where the desktop uses one) over the calling window and answers
// when the user closes it: the chosen path, a list of paths when several may be chosen, or null when the
// dialog was cancelled.
//
// Page command (main thread, answered later):
//   "plugin:dialog|open" {options: {title?, filters?: [{name, extensions}], multiple?, directory?,
//                                   defaultPath?}} -> path | [path, ...] | null

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/declare.h"
#include "shell/shell.h"

namespace halcyra {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // "png", "jpg"; "*" for every file
  static const json::RecordSchema<DialogFilter>& json_schema();
};

struct OpenDialogOptions {
  std::optional<std::string> title;
  std::vector<DialogFilter> filters;
  bool multiple = false;
  bool directory = false;
  // A folder to start in, or a file to start on; ignored unless absolute.
  std::optional<std::string> default_path;
  static const json::RecordSchema<OpenDialogOptions>& json_schema();
};

// The file-name pattern of one filter extension, matching it in any letter case: "png" (or ".png",
// "*.png") -> "*.[pP][nN][gG]"; "*" or "" -> "*".
std::string extension_glob(std::string_view extension);

// The JSON answer of an open dialog: null when cancelled (no paths), the list when several may be
// chosen, else the first path. A path that is not UTF-8 comes out with U+FFFD for each bad sequence.
std::string open_dialog_reply(const std::optional<std::vector<std::string>>& chosen, bool multiple);

// What the user chose (paths), or none when the dialog was cancelled.
using OpenDialogDone = std::function<void(std::optional<std::vector<std::string>> chosen)>;

// Shows an open dialog over `parent` (none: a dialog of its own) and calls `done` once when it closes.
// Main thread.
void show_open_dialog(Window* parent, const OpenDialogOptions& options, OpenDialogDone done);

void register_dialog_extension(Shell& shell);

}  // namespace halcyra
