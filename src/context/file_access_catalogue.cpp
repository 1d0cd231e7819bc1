// The file-access extension's permission catalogue. Unlike the others it is built by rules: a permission
// pair per command, command groups, scope permissions per base directory, and permission sets that join a
// command group with a scope.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/permission_catalogue.h"

namespace halcyra::context {
namespace {

// The names are the operations as calls spell them, with underscores; permission identifiers use
// the hyphenated form. The array size must equal the number of names: with a larger size the
// remaining elements would be empty names, and each would still get a permission pair.
constexpr std::array<std::string_view, 25> kCommands{"copy_file",
                                                     "create",
                                                     "exists",
                                                     "fstat",
                                                     "ftruncate",
                                                     "lstat",
                                                     "mkdir",
                                                     "open",
                                                     "read",
                                                     "read_dir",
                                                     "read_file",
                                                     "read_text_file",
                                                     "read_text_file_lines",
                                                     "read_text_file_lines_next",
                                                     "remove",
                                                     "rename",
                                                     "seek",
                                                     "size",
                                                     "stat",
                                                     "truncate",
                                                     "unwatch",
                                                     "watch",
                                                     "write",
                                                     "write_file",
                                                     "write_text_file"};

// Base directories with their path variables, in ascending order of the group name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kBaseDirectories{{
    {"appcache", "$APPCACHE"}, {"appconfig", "$APPCONFIG"},
    {"appdata", "$APPDATA"},   {"applocaldata", "$APPLOCALDATA"},
    {"applog", "$APPLOG"},     {"audio", "$AUDIO"},
    {"cache", "$CACHE"},       {"config", "$CONFIG"},
    {"data", "$DATA"},         {"desktop", "$DESKTOP"},
    {"document", "$DOCUMENT"}, {"download", "$DOWNLOAD"},
    {"exe", "$EXE"},           {"font", "$FONT"},
    {"home", "$HOME"},         {"localdata", "$LOCALDATA"},
    {"log", "$LOG"},           {"picture", "$PICTURE"},
    {"public", "$PUBLIC"},     {"resource", "$RESOURCE"},
    {"runtime", "$RUNTIME"},   {"temp", "$TEMP"},
    {"template", "$TEMPLATE"}, {"video", "$VIDEO"},
}};

// The "app" group covers the five application directories, in this order.
constexpr std::array<std::string_view, 5> kAppDirectories{"$APPCONFIG", "$APPDATA", "$APPLOCALDATA",
                                                          "$APPCACHE", "$APPLOG"};

// Turns a command into the form used in identifiers: "read_text_file" becomes "read-text-file",
// which gives "allow-read-text-file" and "deny-read-text-file".
std::string hyphenated(std::string_view command) {
  std::string text(command);
  for (char& c : text) {
    if (c == '_') {
      c = '-';
    }
  }
  return text;
}

// The identifier is both the key and a field of the value. std::move is only a cast here, so the
// identifier is still intact when the key is copied from it.
void add(ExtensionManifest& manifest, Permission permission) {
  manifest.permissions.emplace(permission.identifier, std::move(permission));
}

// Leaves both scopes unset, so resolve_permission_list() gives the resulting grants no scope id.
Permission allowing(std::string identifier, std::vector<std::string> commands) {
  Permission permission;
  permission.identifier = std::move(identifier);
  permission.allowed_commands = std::move(commands);
  return permission;
}

// Builds a permission without commands. That is what makes resolve_permission_list() add its paths
// to the extension's global scope instead of tying them to particular commands.
Permission scope_permission(std::string identifier, const std::vector<std::string>& paths) {
  Permission permission;
  permission.identifier = std::move(identifier);
  std::vector<ScopeEntry> entries;
  for (const std::string& path : paths) {
    // The inner braces form a key and its value, so each entry is an object with a single "path"
    // field.
    entries.push_back(ScopeEntry{{"path", path}});
  }
  permission.allowed_scope = std::move(entries);
  return permission;
}

// The three scope permissions of one group: the folder and its direct children, the folder alone, and
// the folder with everything below it.
void add_scope_family(ExtensionManifest& manifest, std::string_view group,
                      std::span<const std::string_view> directories) {
  std::vector<std::string> children, index, recursive;
  for (std::string_view directory : directories) {
    const std::string dir(directory);
    children.insert(children.end(), {dir, dir + "/*"});
    index.push_back(dir);
    recursive.insert(recursive.end(), {dir, dir + "/**"});
  }
  const std::string name(group);
  // add_group_sets() spells these three identifiers again by the same rule, so a change to a
  // suffix must be made in both places.
  add(manifest, scope_permission("scope-" + name, children));
  add(manifest, scope_permission("scope-" + name + "-index", index));
  add(manifest, scope_permission("scope-" + name + "-recursive", recursive));
}

// Members are kept as plain names and not looked up here, so a misspelt one goes unnoticed at this
// point. A member may name a permission or another set, as "deny-default" does inside the default
// set.
void add_set(ExtensionManifest& manifest, std::string identifier, std::vector<std::string> members) {
  PermissionSet set;
  set.identifier = std::move(identifier);
  set.members = std::move(members);
  manifest.sets.emplace(set.identifier, std::move(set));
}

// Adds six sets for a group: metadata, reading and writing, each in a plain and a recursive form.
// "allow-audio-read", for example, joins the commands of "read-all" with the paths of
// "scope-audio".
void add_group_sets(ExtensionManifest& manifest, std::string_view group) {
  const std::string name(group);
  const std::string scope = "scope-" + name;
  // The plain metadata set uses the index scope, so it covers the folder alone; the plain read and
  // write sets also cover its direct children.
  add_set(manifest, "allow-" + name + "-meta", {"read-meta", scope + "-index"});
  add_set(manifest, "allow-" + name + "-meta-recursive", {"read-meta", scope + "-recursive"});
  add_set(manifest, "allow-" + name + "-read", {"read-all", scope});
  add_set(manifest, "allow-" + name + "-read-recursive", {"read-all", scope + "-recursive"});
  add_set(manifest, "allow-" + name + "-write", {"write-all", scope});
  add_set(manifest, "allow-" + name + "-write-recursive", {"write-all", scope + "-recursive"});
}

}  // namespace

// Fills the manifest with 136 permissions: 50 from the command pairs, 8 command groups, 3 empty
// ones and 75 scopes for 25 groups. Sets refer to them by name only, so the steps do not depend on
// each other's order.
ExtensionManifest build_file_access_manifest() {
  ExtensionManifest manifest;

  for (std::string_view command : kCommands) {
    std::vector<std::string> allowed{std::string(command)};
    // Reading lines needs the follow-up call, and writing a file through a handle needs open and write.
    if (command == "read_text_file_lines") {
      // The extra command is added in this direction only: "allow-read-text-file-lines-next" still
      // allows nothing but its own command.
      allowed.emplace_back("read_text_file_lines_next");
    } else if (command == "write_file") {
      // The assignment replaces the whole list, so the command itself has to be named again.
      allowed = {"write_file", "open", "write"};
    }
    add(manifest, allowing("allow-" + hyphenated(command), std::move(allowed)));
    // A denial names just the one command, also where the allowing side has more:
    // "deny-write-file" does not deny "open" or "write".
    Permission deny;
    deny.identifier = "deny-" + hyphenated(command);
    deny.denied_commands = {std::string(command)};
    add(manifest, std::move(deny));
  }

  // This is "read-files" plus read_dir, watch and unwatch. The lists are written out separately,
  // so a new reading command has to be added to each group that should carry it.
  add(manifest, allowing("read-all", {"read_dir", "read_file", "read", "open", "read_text_file",
                                      "read_text_file_lines", "read_text_file_lines_next", "seek", "stat",
                                      "lstat", "fstat", "exists", "watch", "unwatch"}));
  add(manifest, allowing("read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"}));
  add(manifest,
      allowing("read-files", {"read_file", "read", "open", "read_text_file", "read_text_file_lines",
                              "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists"}));
  // The same commands as "read-dirs" plus size, which "read-all" does not include.
  add(manifest, allowing("read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}));
  // Differs from "write-files" only by mkdir.
  add(manifest, allowing("write-all", {"mkdir", "create", "copy_file", "remove", "rename", "truncate",
                                       "ftruncate", "write", "write_file", "write_text_file"}));
  add(manifest, allowing("write-files", {"create", "copy_file", "remove", "rename", "truncate", "ftruncate",
                                         "write", "write_file", "write_text_file"}));

  // The last name of each list is a scope permission's identifier standing among the commands; no command
  // has that name, so it allows nothing by itself.
  add(manifest, allowing("create-app-specific-dirs", {"mkdir", "scope-app-index"}));
  add(manifest, allowing("read-app-specific-dirs-recursive",
                         {"read_dir", "read_file", "read_text_file", "read_text_file_lines",
                          "read_text_file_lines_next", "exists", "scope-app-recursive"}));

  // These have neither commands nor scope entries, but their names must exist: the "deny-default"
  // set refers to two of them. Resolving one adds no grant and no path.
  for (std::string_view empty : {"scope", "deny-webview-data-linux", "deny-webview-data-windows"}) {
    Permission permission;
    permission.identifier = std::string(empty);
    add(manifest, std::move(permission));
  }

  // "app" is handled apart from the loop because it spans five directories, while every other
  // group has exactly one.
  add_scope_family(manifest, "app", kAppDirectories);
  for (const auto& [group, variable] : kBaseDirectories) {
    // The span parameter views this local array, which is enough because add_scope_family() copies
    // the text before it returns.
    const std::array<std::string_view, 1> directory{variable};
    add_scope_family(manifest, group, directory);
  }

  add_group_sets(manifest, "app");
  for (const auto& [group, variable] : kBaseDirectories) {
    add_group_sets(manifest, group);
  }
  add_set(manifest, "deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"});

  // Stored in its own field rather than among the named sets. Its members carry mkdir and six
  // reading commands but no paths, so a folder is covered only once a scope permission or a group
  // set is granted as well.
  PermissionSet defaults;
  defaults.identifier = "default";
  defaults.members = {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"};
  manifest.default_set = std::move(defaults);
  return manifest;
}

}  // namespace halcyra::context
