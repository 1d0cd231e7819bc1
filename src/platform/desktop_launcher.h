#pragma once

// Handing addresses and files to the user's own applications: a web, mail or telephone address to the
// application the desktop has chosen for its scheme, a file to the file manager. Nothing here goes
// through a shell, so no text in an address can turn into a command.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace halcyra::platform {

class DesktopLauncher {
 public:
  virtual ~DesktopLauncher() = default;

  // Opens `uri` with the default application for its scheme.
  virtual std::expected<void, std::string> open_uri(std::string_view uri) = 0;
  // Opens `uri` with the installed application whose desktop file id is `app_id` ("firefox.desktop";
  // ".desktop" may be left off).
  virtual std::expected<void, std::string> open_uri_with(std::string_view uri, std::string_view app_id) = 0;
  // Shows the file manager with `item` selected in its folder (an absolute path that exists).
  virtual std::expected<void, std::string> reveal_item(const std::filesystem::path& item) = 0;
};

// Names an environment variable this process set for itself alone (how it paints, how its pages' scripts
// run): the applications it opens start without it. Any thread.
void keep_from_opened_applications(std::string name);

// Through GIO: default applications from the desktop's MIME associations, the file manager through its
// freedesktop.org D-Bus interface, or, without one, the item's folder opened with its default application.
std::unique_ptr<DesktopLauncher> create_gio_desktop_launcher();

}  // namespace halcyra::platform
