// What the shell draws of a window besides its page: the background colour behind the web view and the
// title strip of windows that cover a whole screen and so have no title bar of the window manager.

#include <fmt/format.h>

#include "shell/callback_guard.h"
#include "shell/internal.h"

namespace halcyra {
namespace {

// One style sheet for every strip on the screen; the strip's colours stay readable over any picture.
constexpr const char* kTitleStripStyle = R"(
.halcyra-title-strip {
  background-color: rgba(15, 32, 39, 0.55);
  padding: 0 6px;
  min-height: 28px;
}
.halcyra-title-strip label {
  color: rgba(255, 255, 255, 0.85);
  font-family: Inter, sans-serif;
  font-size: 12px;
  font-weight: 500;
}
.halcyra-title-strip button {
  color: rgba(255, 255, 255, 0.9);
  background-image: none;
  background-color: transparent;
  border: none;
  box-shadow: none;
  text-shadow: none;
  -gtk-icon-shadow: none;
  min-height: 22px;
  min-width: 30px;
  padding: 0;
  margin: 3px 0 3px 4px;
  border-radius: 4px;
  font-family: Inter, sans-serif;
  font-size: 14px;
}
.halcyra-title-strip button:hover {
  background-color: rgba(255, 255, 255, 0.18);
}
.halcyra-title-strip button.halcyra-close:hover {
  background-color: rgba(232, 17, 35, 0.85);
}
)";

void install_title_strip_style(GtkWidget* widget) {
  GdkScreen* screen = gtk_widget_get_screen(widget);
  if (screen == nullptr || g_object_get_data(G_OBJECT(screen), "halcyra-title-strip-style") != nullptr) {
    return;
  }
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kTitleStripStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen keeps the provider for the rest of the run.
  g_object_set_data_full(G_OBJECT(screen), "halcyra-title-strip-style", provider, g_object_unref);
}

void on_minimise_clicked(GtkButton*, gpointer data) {
  guarded("title strip minimise", [&] { gtk_window_iconify(static_cast<Window::Impl*>(data)->window); });
}

void on_close_clicked(GtkButton*, gpointer data) {
  // An ordinary close request: the listeners see it as they see the window manager's. The window (and
  // this strip) may be gone afterwards.
  guarded("title strip close", [&] { static_cast<Window::Impl*>(data)->request_close(); });
}

GtkWidget* strip_button(const char* text, const char* tooltip, const char* style_class) {
  GtkWidget* button = gtk_button_new_with_label(text);
  gtk_widget_set_tooltip_text(button, tooltip);
  gtk_widget_set_can_focus(button, FALSE);
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  if (style_class != nullptr) {
    gtk_style_context_add_class(gtk_widget_get_style_context(button), style_class);
  }
  return button;
}

}  // namespace

void paint_window_background(GtkWindow* window, const Rgba& colour) {
  GtkCssProvider* provider = gtk_css_provider_new();
  const std::string css = fmt::format("window {{ background-color: rgba({}, {}, {}, {}); }}", colour.red,
                                      colour.green, colour.blue, colour.alpha / 255.0);
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

bool use_transparent_visual(GtkWindow* window) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  GdkVisual* visual = screen == nullptr ? nullptr : gdk_screen_get_rgba_visual(screen);
  if (visual == nullptr || !gdk_screen_is_composited(screen)) {
    return false;
  }
  gtk_widget_set_visual(GTK_WIDGET(window), visual);
  // The window's own theme background would cover what the transparent colour lets through.
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  return true;
}

GtkWidget* make_title_strip(Window::Impl& window) {
  GtkWidget* strip = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  install_title_strip_style(GTK_WIDGET(window.window));
  gtk_style_context_add_class(gtk_widget_get_style_context(strip), "halcyra-title-strip");
  gtk_widget_set_valign(strip, GTK_ALIGN_START);
  gtk_widget_set_halign(strip, GTK_ALIGN_FILL);

  // The title sits in the middle of the screen's width; the buttons at the end, where this desktop puts
  // them.
  GtkWidget* title = gtk_label_new(window.description.title.c_str());
  gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
  gtk_box_set_center_widget(GTK_BOX(strip), title);

  GtkWidget* close = strip_button("\u2715", "Close", "halcyra-close");
  GtkWidget* minimise = strip_button("\u2013", "Minimise", nullptr);
  g_signal_connect(close, "clicked", G_CALLBACK(on_close_clicked), &window);
  g_signal_connect(minimise, "clicked", G_CALLBACK(on_minimise_clicked), &window);
  gtk_box_pack_end(GTK_BOX(strip), close, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(strip), minimise, FALSE, FALSE, 0);
  // The window shows its own child only; the strip and everything in it show from the start.
  gtk_widget_show_all(strip);
  return strip;
}

}  // namespace halcyra
