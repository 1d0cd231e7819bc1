// The window shell's own commands as the pages call them: "plugin:window|...", "plugin:webview|...",
// "plugin:app|..." and "plugin:event|...". Each reaches its body only after the permission set has
// granted it to the calling window. A window operation names its target window with "label" (the
// calling window when absent) and, for setters, the new value with "value".

#include <fmt/format.h>

#include "core/commands.h"
#include "core/json/record.h"
#include "shell/internal.h"

#ifndef HALCYRA_SHELL_VERSION
// Used only when the build does not define the macro; "plugin:app|shell_version" then answers with
// this text.
#define HALCYRA_SHELL_VERSION "0.0.0"
#endif

namespace halcyra {

// Has to stand before SizeRequest, whose schema uses a SizeUnit member: a specialisation must be
// declared before the first use that would instantiate the general template.
template <>
struct json::EnumTraits<SizeUnit> {
  static constexpr std::string_view type_name = "SizeUnit";
  static constexpr std::array<std::string_view, 2> names{"Logical", "Physical"};
};

// The size a page asks for: {"type": "Logical" | "Physical", "width", "height"}.
struct SizeRequest {
  SizeUnit type = SizeUnit::Logical;
  // A size left at these zeros is refused by set_size.
  double width = 0;
  double height = 0;
  static const json::RecordSchema<SizeRequest>& json_schema() {
    static const json::RecordSchema<SizeRequest> schema(
        "Size", {json::field("type", &SizeRequest::type), json::field("width", &SizeRequest::width),
                 json::field("height", &SizeRequest::height)});
    return schema;
  }
};

// Where an event goes: {"kind": "Any" | "AnyLabel" | "App" | "Window" | "Webview" | "WebviewWindow",
// "label"}.
struct EventTarget {
  // Kept as plain text instead of an enum, so an unknown kind gets through the schema and is
  // refused by event_target_label with a message that names it.
  std::string kind;
  // Needed only by the kinds that name one window or view; "Any" and "App" ignore it.
  std::optional<std::string> label;
  static const json::RecordSchema<EventTarget>& json_schema() {
    static const json::RecordSchema<EventTarget> schema(
        "EventTarget", {json::field("kind", &EventTarget::kind), json::field("label", &EventTarget::label)});
    return schema;
  }
};

// One entry of the get_all_webviews reply. Both members get the same text there, because a window
// and its view share one label.
struct WebviewInfo {
  std::string label;
  std::string window_label;
  static const json::RecordSchema<WebviewInfo>& json_schema() {
    static const json::RecordSchema<WebviewInfo> schema(
        "WebviewInfo",
        {json::field("label", &WebviewInfo::label), json::field("windowLabel", &WebviewInfo::window_label)});
    return schema;
  }
};

namespace {

using Body = std::function<CommandReply(CommandContext&)>;

// Declares `name` in the surrounding scope as the whole std::expected, so later code reads the
// value as *name, and a window from target_window as **window. On failure it returns from the
// enclosing function, whose result type must accept the error. It expands to two statements and
// cannot be the body of an if without braces.
#define TRY_ARG(name, expr)               \
  auto name = (expr);                     \
  if (!name) {                            \
    return std::unexpected(name.error()); \
  }

// Finds the window an operation is meant for. The pointer is borrowed from shell.windows, which
// keeps ownership, so it is for use within the current command and not for storing.
std::expected<Window*, std::string> target_window(Shell::Impl& shell, CommandContext& context) {
  auto label = context.optional_arg<std::string>("label");
  // A label that cannot be read is reported; it does not fall back to the calling window, which
  // would make the operation hit the wrong one.
  if (!label) {
    return std::unexpected(label.error());
  }
  // The caller's label is used only when the argument is absent. A label given as an empty text is
  // looked up as it is, and a call with neither is looked up under the empty name.
  std::string name = label->value_or(context.call().window_label.value_or(""));
  auto found = shell.windows.find(name);
  if (found == shell.windows.end()) {
    return std::unexpected(fmt::format("Window '{}' not found", name));
  }
  return found->second.get();
}

// Makes a command body that replies with the query's result as JSON. The target is looked up at
// each call, not at registration, so windows created later are found too. The body keeps a
// reference to the shell, which therefore has to outlive it; the two builders below work the same
// way.
template <typename F>
Body window_query(Shell::Impl& shell, F query) {
  return [&shell, query](CommandContext& context) -> CommandReply {
    TRY_ARG(window, target_window(shell, context));
    return reply_json(query(**window));
  };
}

template <typename F>
Body window_action(Shell::Impl& shell, F action) {
  return [&shell, action](CommandContext& context) -> CommandReply {
    TRY_ARG(window, target_window(shell, context));
    // The window is not used after this call, and code added below should keep to that: the close
    // action runs here as well.
    action(**window);
    return reply_null();
  };
}

template <typename F>
Body window_switch(Shell::Impl& shell, F set) {
  return [&shell, set](CommandContext& context) -> CommandReply {
    // The window is looked up before the value is read, so a call with both wrong reports the
    // window. The setter runs only when both are good.
    TRY_ARG(window, target_window(shell, context));
    TRY_ARG(value, context.arg<bool>("value"));
    set(**window, *value);
    return reply_null();
  };
}

// Picks the monitor under the window's centre. With two screens 1920 wide side by side, a window
// at x 1800 and 400 wide has its centre at 2000 and belongs to the second, although its left edge
// is on the first.
std::optional<MonitorInfo> monitor_of(const std::vector<MonitorInfo>& monitors, const Window& window) {
  const auto position = window.outer_position();
  const auto size = window.outer_size();
  if (auto found = monitor_at(monitors, position.x + size.width / 2.0, position.y + size.height / 2.0)) {
    return found;
  }
  // Reached when the centre lies on no screen, for instance with a window dragged mostly off the
  // edge. The first monitor then stands in, and the result is empty only when there are no
  // monitors.
  if (monitors.empty()) {
    return std::nullopt;
  }
  return monitors.front();
}

void add_window_commands(Shell::Impl& shell) {
  // Adds the common prefix and registers the body for the main thread, where GTK widgets have to
  // be used.
  auto add = [&shell](std::string_view operation, Body body) {
    shell.router.add_plugin_command(fmt::format("plugin:window|{}", operation), CommandThread::Main,
                                    std::move(body));
  };
  add("show", window_action(shell, [](Window& w) { w.show(); }));
  add("hide", window_action(shell, [](Window& w) { w.hide(); }));
  add("close", window_action(shell, [](Window& w) { w.close(); }));
  add("start_dragging", window_action(shell, [](Window& w) { w.start_dragging(); }));
  add("internal_toggle_maximize", window_action(shell, [](Window& w) { w.toggle_maximize(); }));
  add("set_always_on_top", window_switch(shell, [](Window& w, bool on) { w.set_always_on_top(on); }));
  add("set_decorations", window_switch(shell, [](Window& w, bool on) { w.set_decorations(on); }));
  add("set_fullscreen", window_switch(shell, [](Window& w, bool on) { w.set_fullscreen(on); }));
  add("set_ignore_cursor_events",
      window_switch(shell, [](Window& w, bool on) { w.set_ignore_cursor_events(on); }));
  add("set_visible_on_all_workspaces",
      window_switch(shell, [](Window& w, bool on) { w.set_visible_on_all_workspaces(on); }));
  add("set_size", [&shell](CommandContext& context) -> CommandReply {
    TRY_ARG(window, target_window(shell, context));
    TRY_ARG(size, context.arg<SizeRequest>("value"));
    // Written as a negated "greater than" so that NaN is refused too: each comparison with NaN is
    // false, so "width <= 0" would let it pass.
    if (!(size->width > 0) || !(size->height > 0)) {
      return std::unexpected(fmt::format("invalid window size {}x{}", size->width, size->height));
    }
    // Bounded in logical pixels, the unit of the screens' sizes as the window shows them.
    const double scale = size->type == SizeUnit::Physical ? (*window)->scale_factor() : 1.0;
    // A physical size is divided by the target window's own scale first: 1600x900 at scale 2 is
    // bounded as 800x450. The result is already logical, so it is set with that unit whatever unit
    // the page used; passing the page's unit on would scale it twice.
    const LogicalSize bounded =
        clamp_to_largest_screen({size->width / scale, size->height / scale}, shell.monitor_list());
    (*window)->set_size(bounded.width, bounded.height, SizeUnit::Logical);
    return reply_null();
  });
  add("inner_size", window_query(shell, [](Window& w) { return w.inner_size(); }));
  add("outer_size", window_query(shell, [](Window& w) { return w.outer_size(); }));
  add("inner_position", window_query(shell, [](Window& w) { return w.inner_position(); }));
  add("outer_position", window_query(shell, [](Window& w) { return w.outer_position(); }));
  add("scale_factor", window_query(shell, [](Window& w) { return w.scale_factor(); }));
  add("is_visible", window_query(shell, [](Window& w) { return w.is_visible(); }));
  add("is_focused", window_query(shell, [](Window& w) { return w.is_focused(); }));
  add("is_decorated", window_query(shell, [](Window& w) { return w.is_decorated(); }));
  add("is_fullscreen", window_query(shell, [](Window& w) { return w.is_fullscreen(); }));
  add("is_maximized", window_query(shell, [](Window& w) { return w.is_maximized(); }));
  add("is_minimized", window_query(shell, [](Window& w) { return w.is_minimized(); }));
  add("is_resizable", window_query(shell, [](Window& w) { return w.is_resizable(); }));
  // Answers with the resizable state; there is no separate setting for maximizing here.
  add("is_maximizable", window_query(shell, [](Window& w) { return w.is_resizable(); }));
  // The answer is fixed, but window_query still looks up the target, so an unknown label gives an
  // error and not true. The same holds for is_closable.
  add("is_minimizable", window_query(shell, [](Window&) { return true; }));
  add("is_closable", window_query(shell, [](Window&) { return true; }));
  add("is_always_on_top", window_query(shell, [](Window& w) { return w.is_always_on_top(); }));
  add("is_enabled", window_query(shell, [](Window& w) { return w.is_enabled(); }));
  add("title", window_query(shell, [](Window& w) { return w.title(); }));
  add("theme", window_query(shell, [](Window& w) { return w.theme(); }));
  // Needs no target window; the reply lists the windows in the order of their creation.
  add("get_all_windows",
      [&shell](CommandContext&) -> CommandReply { return reply_json(shell.creation_order); });
  add("available_monitors",
      [&shell](CommandContext&) -> CommandReply { return reply_json(shell.monitor_list()); });
  add("primary_monitor", [&shell](CommandContext&) -> CommandReply {
    auto monitors = shell.monitor_list();
    // The first monitor of the list counts as the primary one. Both branches spell out the
    // optional type because the conditional operator needs one common type.
    return reply_json(monitors.empty() ? std::optional<MonitorInfo>()
                                       : std::optional<MonitorInfo>(monitors.front()));
  });
  add("current_monitor", [&shell](CommandContext& context) -> CommandReply {
    TRY_ARG(window, target_window(shell, context));
    return reply_json(monitor_of(shell.monitor_list(), **window));
  });
  add("monitor_from_point", [&shell](CommandContext& context) -> CommandReply {
    TRY_ARG(x, context.arg<double>("x"));
    TRY_ARG(y, context.arg<double>("y"));
    // Unlike current_monitor, this has no fallback to the first screen; the answer of monitor_at
    // goes out as it is.
    return reply_json(monitor_at(shell.monitor_list(), *x, *y));
  });
  add("cursor_position", [](CommandContext&) -> CommandReply {
    auto position = pointer_position();
    // A missing pointer is an error and not a made-up position such as 0,0, which a page could not
    // tell from a real one.
    if (!position) {
      return std::unexpected(std::string("there is no pointer"));
    }
    return reply_json(*position);
  });
}

void add_webview_commands(Shell::Impl& shell) {
  auto add = [&shell](std::string_view operation, Body body) {
    shell.router.add_plugin_command(fmt::format("plugin:webview|{}", operation), CommandThread::Main,
                                    std::move(body));
  };
  add("get_all_webviews", [&shell](CommandContext&) -> CommandReply {
    std::vector<WebviewInfo> views;
    for (const auto& label : shell.creation_order) {
      views.push_back(WebviewInfo{label, label});
    }
    return reply_json(views);
  });
  // The web view fills its window, so it sits at the window's inner origin.
  add("webview_position", window_query(shell, [](Window&) { return PhysicalPosition{0, 0}; }));
  // GTK reports a widget's allocation in logical pixels, so it is converted to match the physical
  // units of webview_position.
  add("webview_size", window_query(shell, [](Window& w) {
        GtkWidget* view = GTK_WIDGET(w.impl().view);
        return w.impl().to_physical_size(gtk_widget_get_allocated_width(view),
                                         gtk_widget_get_allocated_height(view));
      }));
}

void add_app_commands(Shell::Impl& shell) {
  auto add = [&shell](std::string_view operation, Body body) {
    shell.router.add_plugin_command(fmt::format("plugin:app|{}", operation), CommandThread::Main,
                                    std::move(body));
  };
  add("version", [&shell](CommandContext&) { return reply_json(shell.config.app.version); });
  add("name", [&shell](CommandContext&) { return reply_json(shell.config.app.name); });
  add("identifier", [&shell](CommandContext&) { return reply_json(shell.config.app.identifier); });
  add("shell_version", [](CommandContext&) { return reply_json(std::string(HALCYRA_SHELL_VERSION)); });
  // The program runs from wherever it was installed; it does not know a package kind of its own.
  add("bundle_type", [](CommandContext&) { return reply_null(); });
}

// Has three outcomes: an error, an empty optional for "no particular window", or the label of one
// window. Callers have to keep the first two apart.
std::expected<std::optional<std::string>, std::string> event_target_label(const EventTarget& target) {
  if (target.kind == "Any") {
    return std::optional<std::string>();
  }
  // The four kinds are treated alike, since a window and its view go by the same label; which of
  // them was named is lost from here on.
  if (target.kind == "AnyLabel" || target.kind == "Window" || target.kind == "Webview" ||
      target.kind == "WebviewWindow") {
    if (!target.label) {
      return std::unexpected(fmt::format("an event target of kind {} needs a label", target.kind));
    }
    return target.label;
  }
  // "App" ends here too, so callers have to deal with it themselves: emit_to returns before
  // asking, and listen ignores the error for that kind.
  return std::unexpected(fmt::format("unknown event target kind {}", target.kind));
}

// Gives the payload as compact JSON text, or "null" when none was sent. The replace handler puts
// U+FFFD in place of invalid UTF-8, where the default handler would throw.
std::string payload_text(const std::optional<nlohmann::json>& payload) {
  return payload ? payload->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                 : std::string("null");
}

void add_event_commands(Shell::Impl& shell) {
  auto add = [&shell](std::string_view operation, Body body) {
    shell.router.add_plugin_command(fmt::format("plugin:event|{}", operation), CommandThread::Main,
                                    std::move(body));
  };
  add("listen", [&shell](CommandContext& context) -> CommandReply {
    // The listener belongs to the calling window, not to one named by an argument, so a page
    // cannot register a handler in another window.
    TRY_ARG(webview, context.window());
    TRY_ARG(event, context.arg<std::string>("event"));
    TRY_ARG(target, context.arg<EventTarget>("target"));
    TRY_ARG(handler, context.arg<std::uint32_t>("handler"));
    if (event->empty()) {
      return std::unexpected(std::string("an event needs a name"));
    }
    // Only the form of the target is checked. It is not handed to the registration below, so the
    // listener is the same whatever valid target the page names.
    if (auto valid = event_target_label(*target); !valid && target->kind != "App") {
      return std::unexpected(valid.error());
    }
    return reply_json(shell.events.listen(*webview, *event, *handler));
  });
  add("unlisten", [&shell](CommandContext& context) -> CommandReply {
    TRY_ARG(webview, context.window());
    TRY_ARG(event, context.arg<std::string>("event"));
    TRY_ARG(id, context.arg<std::uint32_t>("eventId"));
    // No outcome is passed on: the page gets null whether or not such a listener was registered.
    shell.events.unlisten(*webview, *event, *id);
    return reply_null();
  });
  add("emit", [&shell](CommandContext& context) -> CommandReply {
    TRY_ARG(event, context.arg<std::string>("event"));
    TRY_ARG(payload, context.optional_arg<nlohmann::json>("payload"));
    if (event->empty()) {
      return std::unexpected(std::string("an event needs a name"));
    }
    // The empty target means no particular window, the same value that event_target_label gives
    // for "Any".
    shell.deliver_event(std::nullopt, *event, payload_text(*payload));
    return reply_null();
  });
  add("emit_to", [&shell](CommandContext& context) -> CommandReply {
    TRY_ARG(target, context.arg<EventTarget>("target"));
    TRY_ARG(event, context.arg<std::string>("event"));
    TRY_ARG(payload, context.optional_arg<nlohmann::json>("payload"));
    if (event->empty()) {
      return std::unexpected(std::string("an event needs a name"));
    }
    // Has to come before event_target_label, which would refuse this kind. The name test stands
    // above it, so an empty event name is an error even for "App".
    if (target->kind == "App") {
      return reply_null();  // no page listens on the native side's behalf
    }
    TRY_ARG(label, event_target_label(*target));
    // The label is itself an optional: for "Any" it is empty, and the event is then delivered just
    // as emit does it.
    shell.deliver_event(*label, *event, payload_text(*payload));
    return reply_null();
  });
}

#undef TRY_ARG

}  // namespace

// The registered bodies refer to this object and are stored in its own router, so the object must
// not be moved or copied afterwards. The four groups use different prefixes, so their order does
// not matter.
void Shell::Impl::register_builtin_commands() {
  add_window_commands(*this);
  add_webview_commands(*this);
  add_app_commands(*this);
  add_event_commands(*this);
}

}  // namespace halcyra
