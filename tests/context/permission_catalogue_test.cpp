/*
 * Checks the permission catalogue and how an identifier such as "dialog:default" unfolds into
 * commands and scope entries. The tests either read a manifest directly or go through resolve,
 * which expands an identifier and joins what the reached permissions carry. Most comparisons are
 * against ordered lists, so the order of members matters as well as their presence. The catalogue
 * is built anew for each test, which lets the last one add a faulty set without disturbing the
 * others.
 */
#include "context/permission_catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace halcyra::context {
namespace {

class Catalogue : public ::testing::Test {
 protected:
  PermissionCatalogue catalogue = build_extension_catalogue();

  // Uses at() for both lookups, so a misspelt key or id throws and fails the test instead of
  // yielding an empty permission.
  const Permission& permission(const std::string& key, const std::string& id) {
    return catalogue.at(key).permissions.at(id);
  }

  // What an identifier stands for: allowed commands, denied commands and scope entries, in order.
  struct Resolved {
    std::vector<std::string> allowed, denied;
    std::vector<ScopeEntry> scope;
  };
  // Appends in the order the permissions are reached and keeps repeats. A failed expansion is
  // recorded as a test failure and then treated as an empty list, so the caller still gets a
  // usable value. Denied scope entries are not collected.
  Resolved resolve(std::string_view identifier) {
    auto reached = expand_permission(catalogue, identifier);
    EXPECT_TRUE(reached) << reached.error();
    Resolved resolved;
    for (const ReachedPermission& entry : reached.value_or(std::vector<ReachedPermission>{})) {
      const Permission& p = *entry.permission;
      resolved.allowed.insert(resolved.allowed.end(), p.allowed_commands.begin(), p.allowed_commands.end());
      resolved.denied.insert(resolved.denied.end(), p.denied_commands.begin(), p.denied_commands.end());
      if (p.allowed_scope) {
        resolved.scope.insert(resolved.scope.end(), p.allowed_scope->begin(), p.allowed_scope->end());
      }
    }
    return resolved;
  }
};

TEST_F(Catalogue, HasTwentyOneCataloguesWithTheirPermissionCounts) {
  // Listed in key order, because the comparison below is against the order in which the catalogue
  // is walked.
  const std::vector<std::pair<std::string, std::size_t>> expected{
      {"autostart", 6},     {"core", 0},
      {"core:app", 28},     {"core:event", 8},
      {"core:image", 10},   {"core:menu", 44},
      {"core:path", 16},    {"core:resources", 2},
      {"core:tray", 22},    {"core:webview", 36},
      {"core:window", 152}, {"dialog", 10},
      {"fs", 136},          {"global-shortcut", 10},
      {"notification", 32}, {"opener", 7},
      {"positioner", 6},    {"process", 4},
      {"telemetry", 6},     {"updater", 8},
      {"window-state", 6}};
  std::vector<std::pair<std::string, std::size_t>> actual;
  std::size_t total = 0;
  std::size_t sets = 0;
  for (const auto& [key, manifest] : catalogue) {
    actual.emplace_back(key, manifest.permissions.size());
    total += manifest.permissions.size();
    sets += manifest.sets.size();
    ASSERT_TRUE(manifest.default_set) << key;
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_FALSE(manifest.global_scope_schema);
    // Only fs may have sets besides its default, so the 151 counted below all belong to it.
    if (key != "fs") {
      EXPECT_TRUE(manifest.sets.empty()) << key;
    }
  }
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(total, 549u);
  EXPECT_EQ(sets, 151u);
}

TEST_F(Catalogue, NamingRuleHoldsOutsideFileAccess) {
  for (const auto& [key, manifest] : catalogue) {
    // File access does not follow the rule: its allow-write-file names three commands while
    // deny-write-file names one, so the twin comparison below would fail.
    if (key == "fs") {
      continue;
    }
    for (const auto& [id, p] : manifest.permissions) {
      SCOPED_TRACE(key + ":" + id);
      EXPECT_EQ(p.identifier, id);
      // A permission may allow or deny, or do neither, but never both.
      EXPECT_FALSE(!p.allowed_commands.empty() && !p.denied_commands.empty());
      EXPECT_FALSE(p.version || p.description || p.platforms || p.denied_scope);
      if (id.starts_with("deny-")) {
        ASSERT_EQ(p.denied_commands.size(), 1u);
        // Dropping the five letters of "deny-" gives the shared part, so "deny-close" leads to
        // "allow-close". A missing twin makes at() throw. The twins must name the same single
        // command, so that denying takes back exactly what allowing gave.
        const Permission& twin = manifest.permissions.at("allow-" + id.substr(5));
        EXPECT_EQ(twin.allowed_commands, p.denied_commands);
      }
    }
  }
  EXPECT_TRUE(catalogue.at("core").permissions.empty());
  std::vector<std::string> resources;
  for (const auto& [id, p] : catalogue.at("core:resources").permissions) {
    resources.push_back(id);
  }
  EXPECT_EQ(resources, (std::vector<std::string>{"allow-close", "deny-close"}));
  // Identifiers are written with hyphens and commands with underscores; both names are pinned
  // because callers use the command's form.
  EXPECT_EQ(permission("core:window", "allow-start-dragging").allowed_commands,
            std::vector<std::string>{"start_dragging"});
  EXPECT_EQ(permission("core:app", "allow-shell-version").allowed_commands,
            std::vector<std::string>{"shell_version"});
}

TEST_F(Catalogue, DefaultSetsResolveAsTheExtensionsIntend) {
  const auto& window_default = catalogue.at("core:window").default_set->members;
  EXPECT_EQ(window_default.size(), 26u);
  // The set is for lookup only; the size is checked on the list, where a repeated member would
  // still count.
  const std::set<std::string> members(window_default.begin(), window_default.end());
  EXPECT_TRUE(members.contains("allow-internal-toggle-maximize"));
  for (const char* absent :
       {"allow-toggle-maximize", "allow-maximize", "allow-unmaximize", "allow-set-size"}) {
    EXPECT_FALSE(members.contains(absent)) << absent;
  }

  const Resolved dialog = resolve("dialog:default");
  EXPECT_EQ(dialog.allowed, (std::vector<std::string>{"ask", "confirm", "message", "save", "open"}));
  EXPECT_TRUE(dialog.denied.empty());

  // This default is known but reaches nothing, so a program that wants shortcuts has to list their
  // commands one by one.
  const Resolved shortcuts = resolve("global-shortcut:default");
  EXPECT_TRUE(shortcuts.allowed.empty() && shortcuts.denied.empty() && shortcuts.scope.empty());

  // The default brings its url patterns along with its commands; without them open_url would be
  // granted with no url to open.
  const Resolved opener = resolve("opener:default");
  EXPECT_EQ(opener.allowed, (std::vector<std::string>{"open_url", "reveal_item_in_dir"}));
  ASSERT_EQ(opener.scope.size(), 4u);
  EXPECT_EQ(opener.scope[0], (ScopeEntry{{"url", "mailto:*"}}));
  EXPECT_EQ(opener.scope[3], (ScopeEntry{{"url", "https://*"}}));

  // The core default set reaches the nine built-in groups' defaults: 88 commands.
  EXPECT_EQ(resolve("core:default").allowed.size(), 88u);
  EXPECT_EQ(resolve("telemetry:default").allowed, (std::vector<std::string>{"envelope", "breadcrumb"}));
}

TEST_F(Catalogue, ListingACommandGrantsNothingByItself) {
  struct Case {
    const char* identifier;  // what the program's list names
    const char* catalogue_key;
    const char* permission_id;  // the catalogue's permission for the command
    const char* command;
  };
  // Each identifier belongs to the same extension as the command but does not reach it:
  // "dialog:allow-open" gives open and leaves save out.
  for (const Case& c :
       {Case{"opener:default", "opener", "allow-open-path", "open_path"},
        Case{"global-shortcut:default", "global-shortcut", "allow-register-all", "register_all"},
        Case{"dialog:allow-open", "dialog", "allow-save", "save"}}) {
    SCOPED_TRACE(c.identifier);
    // Shows first that the command's name is spelt as the catalogue has it; otherwise a typing
    // error would make the count of zero below pass for nothing.
    EXPECT_EQ(permission(c.catalogue_key, c.permission_id).allowed_commands,
              std::vector<std::string>{c.command});
    const Resolved resolved = resolve(c.identifier);
    EXPECT_EQ(std::count(resolved.allowed.begin(), resolved.allowed.end(), c.command), 0);
  }
}

TEST_F(Catalogue, FileAccessIsBuiltByItsRules) {
  const ExtensionManifest& fs = catalogue.at("fs");
  EXPECT_EQ(permission("fs", "scope-exe-index").allowed_scope, (std::vector<ScopeEntry>{{{"path", "$EXE"}}}));
  EXPECT_EQ(permission("fs", "scope-exe-recursive").allowed_scope,
            (std::vector<ScopeEntry>{{{"path", "$EXE"}}, {{"path", "$EXE/**"}}}));
  const auto& app_index = *permission("fs", "scope-app-index").allowed_scope;
  ASSERT_EQ(app_index.size(), 5u);
  EXPECT_EQ(app_index[0], (ScopeEntry{{"path", "$APPCONFIG"}}));
  EXPECT_EQ(app_index[4], (ScopeEntry{{"path", "$APPLOG"}}));
  EXPECT_EQ(permission("fs", "scope-app").allowed_scope->size(), 10u);
  EXPECT_TRUE(permission("fs", "scope-app-index").allowed_commands.empty());

  // These identifiers exist but carry nothing, so they expand to empty lists; an unknown name is
  // an error instead.
  for (const char* empty : {"scope", "deny-webview-data-linux", "deny-webview-data-windows"}) {
    const Resolved resolved = resolve(std::string("fs:") + empty);
    EXPECT_TRUE(resolved.allowed.empty() && resolved.denied.empty() && resolved.scope.empty()) << empty;
  }
  // Allowing a write also brings the open and write commands it works with. The denial names
  // write_file alone, so it leaves those two to other permissions.
  EXPECT_EQ(permission("fs", "allow-write-file").allowed_commands,
            (std::vector<std::string>{"write_file", "open", "write"}));
  EXPECT_EQ(permission("fs", "deny-write-file").denied_commands, std::vector<std::string>{"write_file"});
  EXPECT_EQ(permission("fs", "allow-read-text-file-lines").allowed_commands,
            (std::vector<std::string>{"read_text_file_lines", "read_text_file_lines_next"}));

  // Such a set pairs a permission for commands with one for paths, and its name tells both:
  // "appdata-read-recursive" joins read-all with scope-appdata-recursive.
  EXPECT_EQ(fs.sets.at("allow-appdata-read-recursive").members,
            (std::vector<std::string>{"read-all", "scope-appdata-recursive"}));
  EXPECT_EQ(fs.sets.at("allow-app-meta").members, (std::vector<std::string>{"read-meta", "scope-app-index"}));
  EXPECT_EQ(fs.default_set->members,
            (std::vector<std::string>{"create-app-specific-dirs", "read-app-specific-dirs-recursive",
                                      "deny-default"}));

  const Resolved defaults = resolve("fs:default");
  // The two scope names stand here among the commands, and the scope list stays empty, so this
  // default by itself names no path. Its member deny-default adds no denied command either.
  EXPECT_EQ(defaults.allowed,
            (std::vector<std::string>{"mkdir", "scope-app-index", "read_dir", "read_file", "read_text_file",
                                      "read_text_file_lines", "read_text_file_lines_next", "exists",
                                      "scope-app-recursive"}));
  EXPECT_TRUE(defaults.denied.empty());
  EXPECT_TRUE(defaults.scope.empty());
}

TEST_F(Catalogue, UnknownNamesAndSelfContainingSetsAreErrors) {
  // The first name has an unknown extension, the second a known extension with an unknown
  // permission; both must fail.
  EXPECT_FALSE(expand_permission(catalogue, "nowhere:default"));
  EXPECT_FALSE(expand_permission(catalogue, "dialog:allow-nothing"));
  // The set names a valid permission before itself, so the expansion has already reached something
  // when it meets the loop. It must still fail as a whole, neither returning a partial list nor
  // recursing without end.
  catalogue.at("dialog").sets.emplace("loop", PermissionSet{"loop", "", {"allow-open", "loop"}});
  auto looped = expand_permission(catalogue, "dialog:loop");
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error(), "permission set \"dialog:loop\" contains itself");
}

}  // namespace
}  // namespace halcyra::context
