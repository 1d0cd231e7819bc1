/*
 * Turns a list of permission identifiers into lookup tables once, then answers each call from
 * those tables. build_window_permissions() expands the program's list through the catalogue and
 * stores the resulting grants, denials and scopes in a PermissionAuthority. For a call,
 * resolve_access() checks denials first and then collects the grants that fit the caller. A
 * grant's scope id leads to its command scope, while scopes that belong to a whole extension are
 * found by its name. check_open_url() applies such a scope to an address.
 */
#include "context/permission_authority.h"

#include <fmt/format.h>

#include <algorithm>

namespace halcyra::context {
namespace {

// One shared empty object lets the scope lookups return a reference even when nothing is found,
// without adding an entry to a table.
const ScopeLists& empty_scope() {
  static const ScopeLists kEmpty;
  return kEmpty;
}

// An empty pattern list matches no label. The program's own grants have no webview patterns, so
// for them the window label alone decides.
bool any_matches(const std::vector<WindowPattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const WindowPattern& p) { return p.matches(label); });
}

// Stops at the first pattern that does not compile and returns its error, so a caller never gets a
// partial list.
std::expected<std::vector<WindowPattern>, std::string> compile_all(const std::vector<std::string>& texts) {
  std::vector<WindowPattern> patterns;
  patterns.reserve(texts.size());
  for (const std::string& text : texts) {
    auto pattern = WindowPattern::compile(text);
    if (!pattern) {
      return std::unexpected(pattern.error());
    }
    patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

// Builds the key under which grants are stored, such as "plugin:window|set_position".
// resolve_access() looks up the incoming command unchanged, so both must have exactly the same
// form.
std::string command_name(std::string_view catalogue_key, std::string_view operation) {
  return fmt::format("{}{}|{}", kExtensionCommandPrefix, extension_name(catalogue_key), operation);
}

// Whether a URL scope entry covers the address (and the program asked for, if any).
bool url_entry_matches(const ScopeEntry& entry, std::string_view url, std::optional<std::string_view> with) {
  if (!entry.is_object()) {
    return false;
  }
  const auto pattern_text = entry.find("url");
  // The type is tested first because get_ref() throws when the value is not a string.
  if (pattern_text == entry.end() || !pattern_text->is_string()) {
    return false;
  }
  const auto pattern = WildcardPattern::compile(pattern_text->get_ref<const std::string&>());
  if (!pattern || !pattern->matches(url)) {
    return false;
  }
  // Without a named program, the entry's "app" field is not looked at.
  if (!with) {
    return true;
  }
  const auto app = entry.find("app");
  // An entry that has no "app" does not cover a call that names a program.
  return app != entry.end() && app->is_string() && app->get_ref<const std::string&>() == *with;
}

}  // namespace

// The kind of origin must agree first, then a remote page's address must match, and last one of
// the labels. A match on either the webview or the window label is enough.
bool CommandGrant::covers(std::string_view window_label, std::string_view webview_label,
                          const CallOrigin& origin) const {
  if (context.local != origin.local) {
    return false;
  }
  // A remote grant without an address pattern covers no page; testing the optional first also
  // keeps it from being dereferenced when empty.
  if (!context.local && !(context.remote_url && context.remote_url->matches(origin.url))) {
    return false;
  }
  return any_matches(webviews, webview_label) || any_matches(windows, window_label);
}

std::string acl_refusal_text(std::string_view command) {
  return fmt::format("Command {} not allowed by ACL", command);
}

// With the program's own commands exempt, the prefix alone decides: "plugin:fs|open" is tested, a
// plain name is not.
bool PermissionAuthority::requires_access_test(std::string_view command) const {
  return command.starts_with(kExtensionCommandPrefix) || tests_application_commands();
}

// The returned pointers refer to grants inside this object's tables, so they must not be kept
// longer than the authority itself.
std::expected<std::vector<const CommandGrant*>, std::string> PermissionAuthority::resolve_access(
    std::string_view command, std::string_view window_label, std::string_view webview_label,
    const CallOrigin& origin) const {
  // This is the one case where success comes with an empty list; further down, finding no covering
  // grant is a refusal.
  if (!requires_access_test(command)) {
    return std::vector<const CommandGrant*>{};
  }
  const std::string name(command);
  // A denial counts by name alone: the windows and origin stored with it are not consulted, and it
  // outweighs any grant.
  if (m_resolved.denied_commands.contains(name)) {
    return std::unexpected(acl_refusal_text(command));
  }
  const auto allowed = m_resolved.allowed_commands.find(name);
  if (allowed == m_resolved.allowed_commands.end()) {
    return std::unexpected(acl_refusal_text(command));
  }
  std::vector<const CommandGrant*> covering;
  for (const CommandGrant& grant : allowed->second) {
    if (grant.covers(window_label, webview_label, origin)) {
      covering.push_back(&grant);
    }
  }
  if (covering.empty()) {
    return std::unexpected(acl_refusal_text(command));
  }
  return covering;
}

const ScopeLists& PermissionAuthority::global_scope(std::string_view extension_key) const {
  const auto found = m_resolved.global_scopes.find(std::string(extension_key));
  return found == m_resolved.global_scopes.end() ? empty_scope() : found->second;
}

// Ids are handed out from 1, so 0 also yields the empty lists.
const ScopeLists& PermissionAuthority::command_scope(std::uint64_t scope_id) const {
  const auto found = m_resolved.command_scopes.find(scope_id);
  return found == m_resolved.command_scopes.end() ? empty_scope() : found->second;
}

std::expected<ResolvedPermissions, std::string> resolve_permission_list(
    const PermissionCatalogue& catalogue, const std::vector<std::string_view>& permission_list,
    const GrantTarget& target) {
  ResolvedPermissions resolved;
  // Ids are unique only within one result, so the tables of two results cannot simply be merged.
  std::uint64_t next_scope_id = 1;
  for (std::string_view identifier : permission_list) {
    auto reached = expand_permission(catalogue, identifier);
    if (!reached) {
      return std::unexpected(reached.error());
    }
    for (const ReachedPermission& entry : *reached) {
      const Permission& permission = *entry.permission;
      const bool has_commands = !permission.allowed_commands.empty() || !permission.denied_commands.empty();
      const bool has_scope = permission.allowed_scope.has_value() || permission.denied_scope.has_value();
      if (!has_commands) {
        // Taking the reference creates the entry, so this must stay ahead of the two tests.
        // Entries are appended: several permissions of one extension add up in the same lists.
        ScopeLists& global = resolved.global_scopes[std::string(extension_name(entry.catalogue_key))];
        if (permission.allowed_scope) {
          global.allow.insert(global.allow.end(), permission.allowed_scope->begin(),
                              permission.allowed_scope->end());
        }
        if (permission.denied_scope) {
          global.deny.insert(global.deny.end(), permission.denied_scope->begin(),
                             permission.denied_scope->end());
        }
        continue;
      }
      std::optional<std::uint64_t> scope_id;
      if (has_scope) {
        // One id serves all grants made from this permission, allowed and denied alike. A
        // permission reached twice gets a new id and a second copy of its scope.
        scope_id = next_scope_id++;
        // Either list may be unset on its own, and an unset one becomes an empty list.
        resolved.command_scopes[*scope_id] =
            ScopeLists{permission.allowed_scope.value_or(std::vector<ScopeEntry>{}),
                       permission.denied_scope.value_or(std::vector<ScopeEntry>{})};
      }
      // Each grant compiles its own patterns, so the tables need no shared state.
      auto make_grant = [&]() -> std::expected<CommandGrant, std::string> {
        auto windows = compile_all(target.windows);
        if (!windows) {
          return std::unexpected(windows.error());
        }
        auto webviews = compile_all(target.webviews);
        if (!webviews) {
          return std::unexpected(webviews.error());
        }
        return CommandGrant{target.context, std::move(*windows), std::move(*webviews), scope_id};
      };
      // Pairing pointers lets one loop fill both tables; pairs of values would copy them, and the
      // grants would go into the copies.
      for (const auto& [commands, table] :
           {std::pair{&permission.allowed_commands, &resolved.allowed_commands},
            std::pair{&permission.denied_commands, &resolved.denied_commands}}) {
        for (const std::string& operation : *commands) {
          auto grant = make_grant();
          if (!grant) {
            return std::unexpected(grant.error());
          }
          (*table)[command_name(entry.catalogue_key, operation)].push_back(std::move(*grant));
        }
      }
    }
  }
  return resolved;
}

// If expand_permission() fails for even one of these identifiers, build_window_permissions()
// returns an error and there is no permission set at all.
const std::vector<std::string_view>& window_permission_list() {
  static const std::vector<std::string_view> kList{
      "core:default",
      "autostart:default",
      "fs:default",
      "notification:default",
      "opener:default",
      "positioner:default",
      "process:default",
      "updater:default",
      "window-state:default",
      "telemetry:default",
      // Global shortcuts grant nothing by default; the pages only register and query their own.
      "global-shortcut:allow-is-registered",
      "global-shortcut:allow-register",
      "global-shortcut:allow-unregister",
      "global-shortcut:allow-unregister-all",
      // Window control beyond the read-only default: showing, hiding and closing windows, the break
      // windows' full-screen and stacking, the mini panel's drag and size.
      "core:window:allow-close",
      "core:window:allow-create",
      "core:window:allow-hide",
      "core:window:allow-show",
      "core:window:allow-set-always-on-top",
      "core:window:allow-set-decorations",
      "core:window:allow-set-fullscreen",
      "core:window:allow-set-ignore-cursor-events",
      "core:window:allow-set-size",
      "core:window:allow-set-visible-on-all-workspaces",
      "core:window:allow-start-dragging",
      // The settings page's picker for a custom background picture.
      "dialog:allow-open",
      // Named again for the pages that rely on them; the second grants change no outcome.
      "core:app:default",
      "core:event:default",
      "core:tray:default",
      "autostart:default",
      "core:window:allow-available-monitors",
      "core:window:allow-current-monitor",
      "core:window:allow-primary-monitor",
  };
  return kList;
}

// A window whose label matches none of these has its "plugin:" calls refused, so a new window that
// makes such calls needs a pattern here.
const std::vector<std::string>& granted_window_patterns() {
  // Every window of the program but the cursor badge, whose page makes no call of its own.
  static const std::vector<std::string> kPatterns{"light-break", "mini-panel", "onboarding", "overlay-*",
                                                  "posture-*",   "prebreak",   "settings"};
  return kPatterns;
}

std::expected<PermissionAuthority, std::string> build_window_permissions() {
  PermissionCatalogue catalogue = build_extension_catalogue();
  // Grants apply to local pages only, and the empty last list leaves the decision to the window
  // patterns.
  const GrantTarget target{ExecutionContext{true, std::nullopt}, granted_window_patterns(), {}};
  auto resolved = resolve_permission_list(catalogue, window_permission_list(), target);
  if (!resolved) {
    return std::unexpected(resolved.error());
  }
  // The catalogue may be moved only after resolving, which reads it. The tables hold copies of
  // names and scope entries, so the move does not disturb them.
  return PermissionAuthority(std::move(catalogue), std::move(*resolved));
}

std::expected<void, std::string> check_open_url(const ScopeLists& opener_scope, std::string_view url,
                                                std::optional<std::string_view> with) {
  const auto matches = [&](const ScopeEntry& entry) { return url_entry_matches(entry, url, with); };
  const bool allowed = std::any_of(opener_scope.allow.begin(), opener_scope.allow.end(), matches);
  // Denying entries are tested without the program, so one that names program A also blocks the
  // address when the call asks for program B.
  const bool denied =
      std::any_of(opener_scope.deny.begin(), opener_scope.deny.end(),
                  [&](const ScopeEntry& entry) { return url_entry_matches(entry, url, std::nullopt); });
  // A denial wins over an allowance, and with an empty scope nothing is allowed, so every address
  // is refused.
  if (!allowed || denied) {
    if (with) {
      return std::unexpected(fmt::format("Not allowed to open url {} with {}", url, *with));
    }
    return std::unexpected(fmt::format("Not allowed to open url {}", url));
  }
  return {};
}

}  // namespace halcyra::context
