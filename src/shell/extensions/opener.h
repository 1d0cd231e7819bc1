#pragma once

// The URL opener: hands web, mail and telephone addresses to the user's default applications, and shows
// a file in the file manager. Every address passes the opener's scope first (the permission set's global
// scope for "opener", which allows "mailto:*", "tel:*", "http://*" and "https://*"), whether a page asks
// with "plugin:opener|open_url" or the user follows a link in a page.
//
// Page commands (main thread):
//   "plugin:opener|open_url"            {url, with?}  -> null
//   "plugin:opener|reveal_item_in_dir"  {path}        -> null

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "context/permission_authority.h"
#include "platform/desktop_launcher.h"
#include "shell/shell.h"

namespace halcyra {

class UrlOpener {
 public:
  UrlOpener(context::ScopeLists scope, std::shared_ptr<platform::DesktopLauncher> launcher)
      : m_scope(std::move(scope)), m_launcher(std::move(launcher)) {}

  // Opens `url` with the default application, or with the application whose desktop id is `with`, when
  // the scope allows it. Refusals begin "Not allowed to open url"; a failed launch begins
  // "Failed to open url".
  std::expected<void, std::string> open_url(std::string_view url,
                                            std::optional<std::string_view> with = std::nullopt);

  // Shows an item (an absolute path that exists) selected in its folder.
  std::expected<void, std::string> reveal_item_in_dir(const std::filesystem::path& path);

  // A link the user followed in a page: opened like open_url; a refusal or failure is only logged.
  void open_link(const LinkClick& click);

 private:
  context::ScopeLists m_scope;
  std::shared_ptr<platform::DesktopLauncher> m_launcher;
};

// Registers the two commands and the shell's link handler, and places the opener in the shell's managed
// state. `opener_scope` is `permissions.global_scope("opener")` of the application context.
std::shared_ptr<UrlOpener> register_opener_extension(
    Shell& shell, const context::ScopeLists& opener_scope,
    std::shared_ptr<platform::DesktopLauncher> launcher = platform::create_gio_desktop_launcher());

}  // namespace halcyra
