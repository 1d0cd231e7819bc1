/*
 * Opens addresses and files through GIO and turns its C-style errors into std::expected texts.
 * Both open calls build a new launch context from the shared list of private variable names, so a
 * name added by keep_from_opened_applications() counts for launches that follow it. Revealing a
 * file first asks the file manager over the session bus and falls back to opening the parent
 * folder through open_uri(). The launcher itself holds no state; the list and its mutex belong to
 * the whole process.
 */
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"
#include "platform/desktop_launcher.h"

namespace halcyra::platform {
namespace {

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

// Some failures leave no GError or one without a message; the fallback text then stands in.
std::string error_text(GError* error, std::string_view fallback) {
  return error != nullptr && error->message != nullptr ? std::string(error->message) : std::string(fallback);
}

std::string file_uri(const std::filesystem::path& path) {
  ObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  char* uri = g_file_get_uri(file.get());
  std::string text = uri == nullptr ? std::string() : std::string(uri);
  g_free(uri);
  return text;
}

// The file manager's own "show this item" call; most file managers answer it.
std::expected<void, std::string> show_in_file_manager(const std::string& uri) {
  GError* raw = nullptr;
  ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  // The pointer takes ownership right after the call; raw stays valid for reading the message
  // until it is reset.
  ErrorPtr error(raw);
  if (!bus) {
    return std::unexpected(error_text(raw, "no session bus"));
  }
  // GVariant's ^as format reads the array up to the null entry.
  const char* uris[] = {uri.c_str(), nullptr};
  raw = nullptr;
  // Blocks the calling thread for up to 5000 ms. The call takes over the floating parameter
  // variant, so only the reply needs releasing.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw);
  error.reset(raw);
  if (reply == nullptr) {
    return std::unexpected(error_text(raw, "the file manager did not answer"));
  }
  g_variant_unref(reply);
  return {};
}

// Guards g_own_variables, which any thread may extend while another launches.
std::mutex g_own_variables_mutex;
std::vector<std::string> g_own_variables;

// A launch context that leaves out of the new application's environment what is ours alone.
ObjectPtr<GAppLaunchContext> launch_context() {
  ObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
  std::lock_guard lock(g_own_variables_mutex);
  for (const auto& name : g_own_variables) {
    // Changes only the context's copy of the environment; this process keeps the variable.
    g_app_launch_context_unsetenv(context.get(), name.c_str());
  }
  return context;
}

class GioDesktopLauncher final : public DesktopLauncher {
 public:
  std::expected<void, std::string> open_uri(std::string_view uri) override {
    // A string_view need not end in a zero, which the C call requires, so the text is copied.
    const std::string text(uri);
    GError* raw = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(text.c_str(), launch_context().get(), &raw);
    ErrorPtr error(raw);
    if (launched == FALSE) {
      return std::unexpected(error_text(raw, "no application opens this address"));
    }
    return {};
  }

  std::expected<void, std::string> open_uri_with(std::string_view uri, std::string_view app_id) override {
    std::string id(app_id);
    if (!id.ends_with(".desktop")) {
      id += ".desktop";
    }
    ObjectPtr<GDesktopAppInfo> app(g_desktop_app_info_new(id.c_str()));
    if (!app) {
      return std::unexpected("No installed application is called " + std::string(app_id));
    }
    // A one-entry list on the stack: the zeroed links mark both its ends, and its data points into
    // text, which has to outlive the launch call.
    GList uris{};
    std::string text(uri);
    uris.data = text.data();
    GError* raw = nullptr;
    const gboolean launched =
        g_app_info_launch_uris(G_APP_INFO(app.get()), &uris, launch_context().get(), &raw);
    ErrorPtr error(raw);
    if (launched == FALSE) {
      return std::unexpected(error_text(raw, "the application could not be started"));
    }
    return {};
  }

  std::expected<void, std::string> reveal_item(const std::filesystem::path& item) override {
    auto shown = show_in_file_manager(file_uri(item));
    if (shown) {
      return {};
    }
    // Without a file manager that takes the call, open the folder that holds the item.
    log::debug("halcyra_lib", "The file manager did not show the item; opening its folder",
               {{"path", item.string()}, {"error", shown.error()}});
    return open_uri(file_uri(item.parent_path()));
  }
};

}  // namespace

void keep_from_opened_applications(std::string name) {
  std::lock_guard lock(g_own_variables_mutex);
  // A name given twice is kept once, so repeated calls do not lengthen the list.
  if (std::find(g_own_variables.begin(), g_own_variables.end(), name) == g_own_variables.end()) {
    g_own_variables.push_back(std::move(name));
  }
}

std::unique_ptr<DesktopLauncher> create_gio_desktop_launcher() {
  return std::make_unique<GioDesktopLauncher>();
}

}  // namespace halcyra::platform
