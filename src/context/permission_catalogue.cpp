/*
 * Builds the table of permissions that each extension offers and resolves a qualified name such as
 * "core:window:default" down to the single permissions behind it. build_extension_catalogue enters
 * one manifest per extension key, mostly from a bare list of commands through by_naming_rule, and
 * the default sets refer to the generated names as plain text. by_naming_rule does not check those
 * references; expand_permission follows them later and reports one that leads nowhere. The
 * permissions it returns are pointers into the catalogue passed in, so that catalogue has to
 * outlive them.
 */
#include "context/permission_catalogue.h"

#include <algorithm>
#include <initializer_list>

namespace halcyra::context {
namespace {

// Turns a command name into the spelling used in permission identifiers: "is_enabled" becomes
// "is-enabled". Two commands that differ only in '_' against '-' would end up with the same
// identifier.
std::string hyphenated(std::string_view command) {
  std::string text(command);
  std::replace(text.begin(), text.end(), '_', '-');
  return text;
}

// The prefix only shapes the identifier, while the flag alone picks the list that receives the
// command, so the caller has to pass a matching pair. For "allow-", "set_size" and true, the
// identifier is "allow-set-size" and allowed_commands holds "set_size". The command keeps its
// underscores there; only the identifier is hyphenated.
Permission command_permission(std::string_view prefix, std::string_view command, bool allow) {
  Permission permission;
  permission.identifier = std::string(prefix) + hyphenated(command);
  (allow ? permission.allowed_commands : permission.denied_commands).emplace_back(command);
  return permission;
}

// The identifier matters beyond display: Expander joins it to the catalogue key to recognise a set
// that is already open. Members are copied into owned strings in the given order, which is also
// the order of expansion.
PermissionSet default_set(std::initializer_list<std::string_view> members) {
  PermissionSet set;
  set.identifier = "default";
  set.members.assign(members.begin(), members.end());
  return set;
}

// The usual catalogue: for each command an "allow-" and a "deny-" permission, and a default set.
ExtensionManifest by_naming_rule(std::initializer_list<std::string_view> commands,
                                 std::initializer_list<std::string_view> default_members) {
  ExtensionManifest manifest;
  for (std::string_view command : commands) {
    // Each command yields two separate entries, so "close" gives "allow-close" and "deny-close".
    // Neither is in force by being listed here; something has to name it, as a default set does.
    for (const bool allow : {true, false}) {
      Permission permission = command_permission(allow ? "allow-" : "deny-", command, allow);
      // The key is copied from the identifier before the permission is moved, because the map's
      // pair builds its first half first. A second entry with the same identifier would be dropped
      // silently, since emplace keeps the one already present.
      manifest.permissions.emplace(permission.identifier, std::move(permission));
    }
  }
  // Assigned even when the member list is empty. A default set without members expands
  // successfully to nothing, whereas a manifest with no default set makes "default" an unknown
  // permission.
  manifest.default_set = default_set(default_members);
  return manifest;
}

// Of these commands the default set takes the ones that read window, monitor and cursor state,
// plus "internal_toggle_maximize". Commands such as "close", "create", "set_size" or
// "start_dragging" are left out, so they need a permission of their own, for example
// "core:window:allow-set-size". A command added to the first list does not join the defaults
// unless its hyphenated "allow-" name is added to the second.
ExtensionManifest window_manifest() {
  return by_naming_rule({"available_monitors",
                         "center",
                         "close",
                         "create",
                         "current_monitor",
                         "cursor_position",
                         "destroy",
                         "get_all_windows",
                         "hide",
                         "inner_position",
                         "inner_size",
                         "internal_toggle_maximize",
                         "is_always_on_top",
                         "is_closable",
                         "is_decorated",
                         "is_enabled",
                         "is_focused",
                         "is_fullscreen",
                         "is_maximizable",
                         "is_maximized",
                         "is_minimizable",
                         "is_minimized",
                         "is_resizable",
                         "is_visible",
                         "maximize",
                         "minimize",
                         "monitor_from_point",
                         "outer_position",
                         "outer_size",
                         "primary_monitor",
                         "request_user_attention",
                         "scale_factor",
                         "set_always_on_bottom",
                         "set_always_on_top",
                         "set_background_color",
                         "set_badge_count",
                         "set_badge_label",
                         "set_closable",
                         "set_content_protected",
                         "set_cursor_grab",
                         "set_cursor_icon",
                         "set_cursor_position",
                         "set_cursor_visible",
                         "set_decorations",
                         "set_effects",
                         "set_enabled",
                         "set_focus",
                         "set_focusable",
                         "set_fullscreen",
                         "set_icon",
                         "set_ignore_cursor_events",
                         "set_max_size",
                         "set_maximizable",
                         "set_min_size",
                         "set_minimizable",
                         "set_overlay_icon",
                         "set_position",
                         "set_progress_bar",
                         "set_resizable",
                         "set_shadow",
                         "set_simple_fullscreen",
                         "set_size",
                         "set_size_constraints",
                         "set_skip_taskbar",
                         "set_theme",
                         "set_title",
                         "set_title_bar_style",
                         "set_visible_on_all_workspaces",
                         "show",
                         "start_dragging",
                         "start_resize_dragging",
                         "theme",
                         "title",
                         "toggle_maximize",
                         "unmaximize",
                         "unminimize"},
                        {"allow-get-all-windows",    "allow-scale-factor",
                         "allow-inner-position",     "allow-outer-position",
                         "allow-inner-size",         "allow-outer-size",
                         "allow-is-fullscreen",      "allow-is-minimized",
                         "allow-is-maximized",       "allow-is-focused",
                         "allow-is-decorated",       "allow-is-resizable",
                         "allow-is-maximizable",     "allow-is-minimizable",
                         "allow-is-closable",        "allow-is-visible",
                         "allow-is-enabled",         "allow-title",
                         "allow-current-monitor",    "allow-primary-monitor",
                         "allow-monitor-from-point", "allow-available-monitors",
                         "allow-cursor-position",    "allow-theme",
                         "allow-is-always-on-top",   "allow-internal-toggle-maximize"});
}

ExtensionManifest opener_manifest() {
  // The default set already names "allow-default-urls", which the naming rule does not generate
  // from these three commands. It resolves only because the entry is added by hand below.
  // "open_path" stays outside the defaults.
  ExtensionManifest manifest =
      by_naming_rule({"open_path", "open_url", "reveal_item_in_dir"},
                     {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"});
  // Mail, telephone and web addresses; a scope-only permission, so it bounds the opener as a whole.
  Permission urls;
  urls.identifier = "allow-default-urls";
  // nlohmann::json reads a nested pair that starts with a string as a key and its value, so each
  // entry becomes an object such as {"url": "tel:*"}, not an array of two strings. Both command
  // lists stay empty, so this permission contributes scope and no command.
  urls.allowed_scope = std::vector<ScopeEntry>{
      ScopeEntry{{"url", "mailto:*"}},
      ScopeEntry{{"url", "tel:*"}},
      ScopeEntry{{"url", "http://*"}},
      ScopeEntry{{"url", "https://*"}},
  };
  // The identifier has to differ from the generated ones, or emplace would keep the generated
  // entry and lose the scope.
  manifest.permissions.emplace(urls.identifier, std::move(urls));
  return manifest;
}

// Splits "core:window:allow-close" into "core:window" and "allow-close".
std::pair<std::string_view, std::string_view> split_qualified(std::string_view qualified) {
  // The search runs from the end because catalogue keys may contain a colon themselves; splitting
  // at the first one would turn "core:window:allow-close" into "core" and "window:allow-close".
  const std::size_t colon = qualified.rfind(':');
  if (colon == std::string_view::npos) {
    // An empty first half signals an unqualified name. For a set member that means the set's own
    // catalogue, while at the top level it matches no catalogue. Both halves are views into the
    // argument and must not outlive its text.
    return {std::string_view{}, qualified};
  }
  return {qualified.substr(0, colon), qualified.substr(colon + 1)};
}

// Walks the sets depth first, with the findings and the path of open sets shared by all levels of
// the recursion. One instance serves one request: a failed walk leaves partial results and open
// sets behind, and expand_permission discards them.
struct Expander {
  const PermissionCatalogue& catalogue;
  // In the order the walk meets them. A permission named by two sets appears twice, as nothing
  // removes duplicates.
  std::vector<ReachedPermission> reached;
  std::vector<std::string> open_sets;  // the sets being expanded, to catch a set that contains itself

  std::expected<void, std::string> expand(std::string_view catalogue_key, std::string_view identifier) {
    // The map's default comparison takes only std::string keys, hence the temporary strings made
    // for the lookups here.
    const auto manifest = catalogue.find(std::string(catalogue_key));
    if (manifest == catalogue.end()) {
      return std::unexpected("unknown permission catalogue \"" + std::string(catalogue_key) + "\"");
    }
    // Permissions are looked up before sets, so a permission hides a set of the same name in its
    // catalogue.
    if (const auto permission = manifest->second.permissions.find(std::string(identifier));
        permission != manifest->second.permissions.end()) {
      // Stores the address of the map's own entry. Map nodes do not move when others are inserted,
      // so the pointer holds until this entry is erased or the catalogue is destroyed.
      reached.push_back(ReachedPermission{manifest->first, &permission->second});
      return {};
    }
    // A named set wins over the separate default set, which is consulted only for the literal name
    // "default" and only if the manifest has one.
    const PermissionSet* set = nullptr;
    if (const auto found = manifest->second.sets.find(std::string(identifier));
        found != manifest->second.sets.end()) {
      set = &found->second;
    } else if (identifier == "default" && manifest->second.default_set) {
      set = &*manifest->second.default_set;
    }
    if (set == nullptr) {
      return std::unexpected("unknown permission \"" + std::string(catalogue_key) + ":" +
                             std::string(identifier) + "\"");
    }
    // Qualified with the catalogue key because many catalogues have a set called "default". While
    // "core:default" is open, its member "core:window:default" must count as a different set.
    const std::string set_name = manifest->first + ":" + set->identifier;
    // Only the sets on the current path are compared. If a set x names y and y names x, the walk
    // opens x, then y, and stops on meeting x again; without this test the recursion would not
    // end.
    if (std::find(open_sets.begin(), open_sets.end(), set_name) != open_sets.end()) {
      return std::unexpected("permission set \"" + set_name + "\" contains itself");
    }
    open_sets.push_back(set_name);
    for (const std::string& member : set->members) {
      // Members name entries of their own catalogue, or of another in the qualified form.
      const auto [member_catalogue, member_identifier] = split_qualified(member);
      // An unqualified member stays in the current catalogue: "allow-title" met within
      // "core:window" is looked up there. The views passed down refer to strings held by the
      // catalogue, so they remain valid throughout the nested call.
      auto result = member_catalogue.empty() ? expand(catalogue_key, member_identifier)
                                             : expand(member_catalogue, member_identifier);
      // The first failure ends the whole walk, and its message names the innermost entry that
      // could not be resolved, not the set it started from.
      if (!result) {
        return result;
      }
    }
    // Closing the set lets a sibling branch reach it again. Two members that both lead to the same
    // third set are therefore accepted and are not mistaken for a cycle; its permissions are just
    // listed twice.
    open_sets.pop_back();
    return {};
  }
};

}  // namespace

// The same identifier can occur under several keys: "allow-is-enabled" exists in "autostart",
// "core:menu" and "core:window", and only the key tells them apart. Default members are written
// with hyphens, commands with underscores; a slip in either shows up as an unknown permission once
// the set is expanded.
PermissionCatalogue build_extension_catalogue() {
  PermissionCatalogue catalogue;
  catalogue.emplace("autostart", by_naming_rule({"disable", "enable", "is_enabled"},
                                                {"allow-enable", "allow-disable", "allow-is-enabled"}));
  // The built-in extensions as one: no permissions of its own, only the nine built-in default sets.
  catalogue.emplace("core",
                    by_naming_rule({}, {"core:path:default", "core:event:default", "core:window:default",
                                        "core:webview:default", "core:app:default", "core:image:default",
                                        "core:resources:default", "core:menu:default", "core:tray:default"}));
  // Half of these commands are in the default set. Hiding or showing the app, its theme, the dock,
  // the default icon and the data stores have to be granted by name.
  catalogue.emplace(
      "core:app", by_naming_rule({"app_hide", "app_show", "bundle_type", "default_window_icon",
                                  "fetch_data_store_identifiers", "identifier", "name", "register_listener",
                                  "remove_data_store", "remove_listener", "set_app_theme",
                                  "set_dock_visibility", "shell_version", "version"},
                                 {"allow-version", "allow-name", "allow-shell-version", "allow-identifier",
                                  "allow-bundle-type", "allow-register-listener", "allow-remove-listener"}));
  // The default set covers sending as well as listening, so "core:event:default" expands to four
  // permissions.
  catalogue.emplace("core:event",
                    by_naming_rule({"emit", "emit_to", "listen", "unlisten"},
                                   {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}));
  catalogue.emplace("core:image", by_naming_rule({"from_bytes", "from_path", "new", "rgba", "size"},
                                                 {"allow-new", "allow-from-bytes", "allow-from-path",
                                                  "allow-rgba", "allow-size"}));
  // Every command here is also in the default set, in a different order. The order of the second
  // list decides the order of the expanded result; the first list ends up sorted by the map.
  catalogue.emplace("core:menu", by_naming_rule({"append",
                                                 "create_default",
                                                 "get",
                                                 "insert",
                                                 "is_checked",
                                                 "is_enabled",
                                                 "items",
                                                 "new",
                                                 "popup",
                                                 "prepend",
                                                 "remove",
                                                 "remove_at",
                                                 "set_accelerator",
                                                 "set_as_app_menu",
                                                 "set_as_help_menu_for_nsapp",
                                                 "set_as_window_menu",
                                                 "set_as_windows_menu_for_nsapp",
                                                 "set_checked",
                                                 "set_enabled",
                                                 "set_icon",
                                                 "set_text",
                                                 "text"},
                                                {"allow-new",
                                                 "allow-append",
                                                 "allow-prepend",
                                                 "allow-insert",
                                                 "allow-remove",
                                                 "allow-remove-at",
                                                 "allow-items",
                                                 "allow-get",
                                                 "allow-popup",
                                                 "allow-create-default",
                                                 "allow-set-as-app-menu",
                                                 "allow-set-as-window-menu",
                                                 "allow-text",
                                                 "allow-set-text",
                                                 "allow-is-enabled",
                                                 "allow-set-enabled",
                                                 "allow-set-accelerator",
                                                 "allow-set-as-windows-menu-for-nsapp",
                                                 "allow-set-as-help-menu-for-nsapp",
                                                 "allow-is-checked",
                                                 "allow-set-checked",
                                                 "allow-set-icon"}));
  catalogue.emplace("core:path", by_naming_rule({"basename", "dirname", "extname", "is_absolute", "join",
                                                 "normalize", "resolve", "resolve_directory"},
                                                {"allow-resolve-directory", "allow-resolve",
                                                 "allow-normalize", "allow-join", "allow-dirname",
                                                 "allow-extname", "allow-basename", "allow-is-absolute"}));
  // "close" is a default here but not in "core:window", where "allow-close" is a different
  // permission under another key.
  catalogue.emplace("core:resources", by_naming_rule({"close"}, {"allow-close"}));
  catalogue.emplace(
      "core:tray",
      by_naming_rule(
          {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
           "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
          {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
           "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
           "allow-set-icon-as-template", "allow-set-show-menu-on-left-click"}));
  // By default a page may list webviews, read their position and size, and toggle the developer
  // tools. Creating, closing, moving or resizing a webview needs an explicit permission.
  catalogue.emplace(
      "core:webview",
      by_naming_rule({"clear_all_browsing_data", "create_webview", "create_webview_window",
                      "get_all_webviews", "internal_toggle_devtools", "print", "reparent",
                      "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
                      "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
                      "webview_hide", "webview_position", "webview_show", "webview_size"},
                     {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                      "allow-internal-toggle-devtools"}));
  catalogue.emplace("core:window", window_manifest());
  catalogue.emplace(
      "dialog", by_naming_rule({"ask", "confirm", "message", "open", "save"},
                               {"allow-ask", "allow-confirm", "allow-message", "allow-save", "allow-open"}));
  // This manifest comes from a builder of its own and not from the naming rule, yet it is expanded
  // through the same lookups as the rest.
  catalogue.emplace("fs", build_file_access_manifest());
  // The default set exists but is empty, so "global-shortcut:default" resolves without error and
  // grants nothing. Each shortcut command has to be allowed by name.
  catalogue.emplace(
      "global-shortcut",
      by_naming_rule({"is_registered", "register", "register_all", "unregister", "unregister_all"}, {}));
  // All sixteen commands are in the default set, so a command added to the first list needs its
  // "allow-" name in the second to keep that coverage.
  catalogue.emplace(
      "notification",
      by_naming_rule(
          {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
           "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
           "register_action_types", "register_listener", "remove_active", "request_permission", "show"},
          {"allow-is-permission-granted", "allow-request-permission", "allow-notify",
           "allow-register-action-types", "allow-register-listener", "allow-cancel", "allow-get-pending",
           "allow-remove-active", "allow-get-active", "allow-check-permissions", "allow-show", "allow-batch",
           "allow-list-channels", "allow-delete-channel", "allow-create-channel", "allow-permission-state"}));
  catalogue.emplace("opener", opener_manifest());
  catalogue.emplace(
      "positioner",
      by_naming_rule({"move_window", "move_window_constrained", "set_tray_icon_state"},
                     {"allow-move-window", "allow-move-window-constrained", "allow-set-tray-icon-state"}));
  catalogue.emplace("process", by_naming_rule({"exit", "restart"}, {"allow-exit", "allow-restart"}));
  // The pages' crash reporter sends envelopes and breadcrumbs; plain events stay outside the default set.
  catalogue.emplace(
      std::string(kCrashReportExtension),
      by_naming_rule({"breadcrumb", "envelope", "event"}, {"allow-envelope", "allow-breadcrumb"}));
  // Checking, downloading and installing are separate commands, and the combined
  // "download_and_install" has a permission of its own; allowing the two single steps does not
  // produce it.
  catalogue.emplace("updater", by_naming_rule({"check", "download", "download_and_install", "install"},
                                              {"allow-check", "allow-download", "allow-install",
                                               "allow-download-and-install"}));
  catalogue.emplace("window-state",
                    by_naming_rule({"filename", "restore_state", "save_window_state"},
                                   {"allow-filename", "allow-restore-state", "allow-save-window-state"}));
  return catalogue;
}

std::expected<std::vector<ReachedPermission>, std::string> expand_permission(
    const PermissionCatalogue& catalogue, std::string_view qualified_identifier) {
  // The name has to be qualified. "dialog:default" gives "dialog" and "default", but a bare
  // "default" leaves the key empty and fails as an unknown catalogue, because no enclosing set
  // supplies one.
  const auto [catalogue_key, identifier] = split_qualified(qualified_identifier);
  Expander expander{catalogue, {}, {}};
  // On failure only the message is passed on, so a caller never receives a partly expanded list.
  if (auto result = expander.expand(catalogue_key, identifier); !result) {
    return std::unexpected(result.error());
  }
  // The explicit move is needed because a member of a local object is not moved on return by
  // itself; without it the list would be copied.
  return std::move(expander.reached);
}

// The colon is part of the prefix, so the umbrella key "core" comes back unchanged. The result is
// a view into the argument and must not be kept longer than its text.
std::string_view extension_name(std::string_view catalogue_key) {
  constexpr std::string_view kBuiltInPrefix = "core:";
  return catalogue_key.starts_with(kBuiltInPrefix) ? catalogue_key.substr(kBuiltInPrefix.size())
                                                   : catalogue_key;
}

}  // namespace halcyra::context
