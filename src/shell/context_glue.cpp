/*
 * Translates the application context into the shell's own configuration types.
 * shell_config_from_context() drives the work: it fills in identity, assets and scripts, gets the
 * access test from access_test_from(), and passes each window marked for creation through
 * describe_declared_window(). An error from any of those windows ends the conversion, and no
 * partial configuration is returned.
 */
#include "shell/context_glue.h"

#include <fmt/format.h>

namespace halcyra {

std::expected<WindowDescription, std::string> describe_declared_window(
    const context::DeclaredWindow& declared) {
  if (declared.url.kind != context::WindowUrl::Kind::AppRoute) {
    return std::unexpected(fmt::format(
        "window '{}' would load an external address, which this program never shows", declared.label));
  }
  WindowDescription description;
  // "index.html" becomes "/index.html", while "/settings" stays as it is.
  description.label = declared.label;
  // Routes are written with or without their leading "/" ("index.html" is the default page).
  description.route = declared.url.value.starts_with('/') ? declared.url.value : "/" + declared.url.value;
  description.title = declared.title;
  description.inner_size = LogicalSize{declared.width, declared.height};
  // A position needs both coordinates; a lone x or y is ignored and the position stays unset.
  if (declared.x && declared.y) {
    description.position = LogicalPosition{*declared.x, *declared.y};
  }
  description.centred = declared.center;
  description.visible = declared.visible;
  description.decorations = declared.decorations;
  description.resizable = declared.resizable;
  description.skip_taskbar = declared.skip_taskbar;
  description.always_on_top = declared.always_on_top;
  description.focus = declared.focus;
  return description;
}

AccessTest access_test_from(const context::PermissionAuthority& permissions) {
  // The closure keeps a reference, not a copy, so every copy of the test reads the same permission
  // set, which must outlive them all.
  return [&permissions](std::string_view command, const CallOrigin& origin) {
    // Calls reach the test only from our own pages; a remote origin would have no address to match.
    const auto caller =
        origin.local ? context::CallOrigin::local_page() : context::CallOrigin::remote_page({});
    // Only whether the command resolves for this window and web view matters here; the details of
    // the match are dropped.
    return permissions.resolve_access(command, origin.window_label, origin.webview_label, caller).has_value();
  };
}

std::expected<ShellConfig, std::string> shell_config_from_context(const context::ApplicationContext& context,
                                                                  AppPaths paths) {
  ShellConfig config;
  // The package name stands in when the configuration gives no product name.
  config.app = AppInfo{context.configuration.product_name.value_or(context.package.name),
                       context.package.version.to_string(), context.configuration.identifier};
  config.paths = std::move(paths);
  config.assets = context.assets;
  config.page_scripts.assign(context.page_interface_scripts.begin(), context.page_interface_scripts.end());
  config.access = access_test_from(context.permissions);
  // The application icon wins when present; otherwise the default window icon is used.
  const auto& icon = context.app_icon ? *context.app_icon : context.default_window_icon;
  config.default_icon = WindowIcon{icon.width, icon.height, icon.rgba};
  for (const auto& declared : context.configuration.app.windows) {
    // Skipped before it is described, so a window that is not to be created cannot fail the
    // conversion, even with an external address.
    if (!declared.create) {
      continue;
    }
    auto description = describe_declared_window(declared);
    if (!description) {
      return std::unexpected(description.error());
    }
    config.declared_windows.push_back(std::move(*description));
  }
  return config;
}

}  // namespace halcyra
