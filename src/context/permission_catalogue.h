#pragma once

// The permission catalogues of the window-shell extensions: for every extension, the named permissions
// that allow or deny its commands (and may carry scope entries), the permission sets built from them, and
// the default set. The window permission set (window_permissions.h) is written in these identifiers and
// resolved against them.

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halcyra::context {

// One scope entry: null, boolean, number, text, list or map (maps keep their keys in ascending order).
using ScopeEntry = nlohmann::json;

// The extension key of the crash-report bridge, which hands the pages' crash reports and breadcrumbs to
// the native crash-report client ("plugin:telemetry|breadcrumb").
inline constexpr std::string_view kCrashReportExtension = "telemetry";

struct Permission {
  std::optional<std::uint64_t> version;
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<ScopeEntry>> allowed_scope;
  std::optional<std::vector<ScopeEntry>> denied_scope;
  std::optional<std::vector<std::string>> platforms;
  bool operator==(const Permission&) const = default;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;  // permissions or sets, in declared order
  bool operator==(const PermissionSet&) const = default;
};

struct ExtensionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> sets;
  std::optional<nlohmann::json> global_scope_schema;
  bool operator==(const ExtensionManifest&) const = default;
};

// Catalogue key ("core:window", "opener", ...) to its manifest, in ascending byte order of the keys.
using PermissionCatalogue = std::map<std::string, ExtensionManifest>;

// Every extension's catalogue.
PermissionCatalogue build_extension_catalogue();

// The file-access extension's catalogue, built by its rules (command groups, scope families, sets).
ExtensionManifest build_file_access_manifest();

// A permission reached while resolving an identifier, with the catalogue it belongs to.
struct ReachedPermission {
  std::string catalogue_key;
  const Permission* permission = nullptr;
};

// Expands "catalogue:identifier" ("dialog:default", "core:window:allow-set-size") down to permissions:
// a set stands for its members in order, "default" for the default set, and a member may name another
// catalogue's entry in the same qualified form. Fails for unknown names and for sets that contain
// themselves.
[[nodiscard]] std::expected<std::vector<ReachedPermission>, std::string> expand_permission(
    const PermissionCatalogue& catalogue, std::string_view qualified_identifier);

// The command-name extension of a catalogue key: "core:window" -> "window", "opener" -> "opener".
std::string_view extension_name(std::string_view catalogue_key);

}  // namespace halcyra::context
