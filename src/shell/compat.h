#pragma once

// GTK 3 and WebKitGTK version differences and workarounds, kept in one place so each one carries its
// reason and can go when the reason does. Included only by the shell's own sources.

#include <gtk/gtk.h>

#include <filesystem>
#include <string>

#include "shell/webkit_library.h"

// 2.40 brought the script-message handler with reply (whose signal hands over a JSCValue) and
// webkit_web_view_evaluate_javascript / call_async_javascript_function, which the bridge and the
// script API are built on. Debian 12 ships 2.40 or newer.
static_assert(WEBKIT_CHECK_VERSION(2, 40, 0), "the window shell needs WebKitGTK 2.40 or newer");

namespace halcyra::compat {

// A web context whose storage (localStorage of our origin, caches) lives under `data_folder` instead of
// a folder named after the executable. With the 4.1 API this goes through a website data manager; the
// 6.0 API moves it to a network session.
// Its web process checks its own memory every `kMemoryCheckIntervalSeconds` instead of every 30 s.
WebKitWebContext* new_web_context(const std::filesystem::path& data_folder);
inline constexpr double kMemoryCheckIntervalSeconds = 300;

// The hidden view that every page's view is related to, so that all of them share its web process. It
// never loads anything and is never shown. The automation flag is construct-only and a related view
// takes it from its anchor (WebKit refuses it alongside "related-view"): a WebDriver session sees only
// views made with it.
WebKitWebView* new_anchor_view(WebKitWebContext* context, WebKitSettings* settings, bool automation);

// A web view in the anchor's web process with its own user content manager, so that each page load gets
// scripts of its own, and its own settings. The web context and the automation flag come with the
// related view; passing them as well only earns a warning.
WebKitWebView* new_related_view(WebKitWebView* anchor, WebKitUserContentManager* content,
                                WebKitSettings* settings);

// The JSON text of a script value; undefined and values JSON cannot express come back as "null".
std::string value_to_json(JSCValue* value);

// GTK 3 has no "show inactive": a window mapped with focus-on-map off is not activated by the window
// managers that follow ICCCM/EWMH (they read the zero user time this sets on X11). The flag is put back
// afterwards so a later show() behaves as usual.
void show_without_activating(GtkWindow* window);

// Brings a window to the front and gives it the focus now. Window managers that prevent focus stealing
// compare the request's time with the user's last input and refuse an old or absent one (GTK 3 sends the
// time of the event being handled, which a task's request has none of); the X server's current time
// passes that check. Other backends present as usual.
void present_now(GtkWindow* window);

// GTK 3 ignores gtk_window_resize() for a window that is not resizable: it keeps the size it first got.
// A window that the user may not resize therefore stays resizable for GTK and gets equal minimum and
// maximum sizes, which GTK and the window manager both honour; it can then still be resized by us.
void fix_window_size(GtkWindow* window, int width, int height);
void release_window_size(GtkWindow* window);

// Whether the desktop asks for a dark look: GTK 3 has no colour-scheme setting of its own, only the
// application preference and the theme's name ("Adwaita-dark", "Yaru:dark").
bool prefers_dark_theme();

}  // namespace halcyra::compat
