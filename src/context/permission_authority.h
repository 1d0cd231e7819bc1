#pragma once

// The window permission set: which window-shell commands ("plugin:<extension>|<operation>") a page may
// call, from which windows. The window shell asks it for every such call before the handler runs; the
// program's own commands (names without the prefix) are not subject to it.
//
//   auto access = context.permissions.resolve_access(command, window_label, webview_label,
//   CallOrigin::local()); if (!access) reject the call with access.error();  // "... not allowed by ACL"
//
// The set is built once and only read afterwards, so const calls may come from any thread.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/permission_catalogue.h"
#include "context/wildcard_pattern.h"

namespace halcyra::context {

inline constexpr std::string_view kExtensionCommandPrefix = "plugin:";

// Where a call comes from: one of the program's own embedded pages, or a page loaded from an address.
struct CallOrigin {
  bool local = true;
  std::string url;  // the remote page's address; empty for local pages

  static CallOrigin local_page() { return CallOrigin{true, {}}; }
  static CallOrigin remote_page(std::string address) { return CallOrigin{false, std::move(address)}; }
};

// Which callers a grant covers: the program's own pages, or pages whose address matches a pattern.
struct ExecutionContext {
  bool local = true;
  std::optional<WildcardPattern> remote_url;  // only for remote grants
  bool operator==(const ExecutionContext&) const = default;
};

struct CommandGrant {
  ExecutionContext context;
  std::vector<WindowPattern> windows;
  std::vector<WindowPattern> webviews;
  std::optional<std::uint64_t> scope_id;
  bool operator==(const CommandGrant&) const = default;

  bool covers(std::string_view window_label, std::string_view webview_label, const CallOrigin& origin) const;
};

struct ScopeLists {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
  bool operator==(const ScopeLists&) const = default;
};

// Extension key ("opener", "fs") to the scope that bounds every command of that extension.
using GlobalScopeTable = std::map<std::string, ScopeLists>;

// The grant tables that a permission list resolves to.
struct ResolvedPermissions {
  std::map<std::string, std::vector<CommandGrant>> allowed_commands;  // full command name -> grants
  std::map<std::string, std::vector<CommandGrant>> denied_commands;
  std::map<std::uint64_t, ScopeLists> command_scopes;
  GlobalScopeTable global_scopes;
  bool operator==(const ResolvedPermissions&) const = default;
};

// "Command plugin:window|set_position not allowed by ACL": the text a refused page call fails with.
std::string acl_refusal_text(std::string_view command);

class PermissionAuthority {
 public:
  PermissionAuthority(PermissionCatalogue catalogue, ResolvedPermissions resolved)
      : m_catalogue(std::move(catalogue)), m_resolved(std::move(resolved)) {}

  // Whether the program's own commands are tested as well; they are not, since the program declares no
  // permissions of its own.
  bool tests_application_commands() const { return false; }

  // Whether a call by this name must pass resolve_access() before its handler runs.
  bool requires_access_test(std::string_view command) const;

  // The grants that cover a call, or the refusal text. A command that needs no test passes with no grants.
  [[nodiscard]] std::expected<std::vector<const CommandGrant*>, std::string> resolve_access(
      std::string_view command, std::string_view window_label, std::string_view webview_label,
      const CallOrigin& origin) const;

  // The scope of an extension as a whole; empty lists where the extension has no entry.
  const ScopeLists& global_scope(std::string_view extension_key) const;
  // A command scope named by a grant's scope id; empty lists for an unknown id.
  const ScopeLists& command_scope(std::uint64_t scope_id) const;

  const PermissionCatalogue& catalogue() const { return m_catalogue; }
  const ResolvedPermissions& resolved() const { return m_resolved; }

  bool operator==(const PermissionAuthority&) const = default;

 private:
  PermissionCatalogue m_catalogue;
  ResolvedPermissions m_resolved;
};

// How a permission list is applied: every grant it adds carries these.
struct GrantTarget {
  ExecutionContext context;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
};

// Resolves a permission list (qualified identifiers such as "core:default" or "dialog:allow-open") against
// the catalogue: each permission reached adds one grant per allowed command (a permission reached twice
// adds two equal grants) and one denial per denied command; a permission with scope entries and commands
// becomes a command scope its grants name; one with scope entries and no commands extends its extension's
// global scope (whose entry exists even when it brings nothing). Window patterns are compiled per grant.
[[nodiscard]] std::expected<ResolvedPermissions, std::string> resolve_permission_list(
    const PermissionCatalogue& catalogue, const std::vector<std::string_view>& permission_list,
    const GrantTarget& target);

// The program's own permission list and the windows it applies to.
const std::vector<std::string_view>& window_permission_list();
const std::vector<std::string>& granted_window_patterns();

// The catalogue and the program's resolved window permission set.
[[nodiscard]] std::expected<PermissionAuthority, std::string> build_window_permissions();

// The URL opener's test against its global scope: an address opens only when it matches the "url"
// pattern of an allowing entry and of no denying entry, and, when the call names a program to open it
// with, only when that entry names the same program (as "app"). Refusals begin "Not allowed to open url".
[[nodiscard]] std::expected<void, std::string> check_open_url(
    const ScopeLists& opener_scope, std::string_view url,
    std::optional<std::string_view> with = std::nullopt);

}  // namespace halcyra::context
