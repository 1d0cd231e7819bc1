#include "shell/shell.h"

#include <fmt/format.h>
#include <glib-unix.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "platform/desktop_launcher.h"
#include "shell/callback_guard.h"
#include "shell/internal.h"
#include "shell/main_loop.h"

namespace halcyra {
namespace {

constexpr std::string_view kStartException = "Start-up ended by an exception";

// Labels name windows in commands, events and permission patterns; they stay to plain characters.
bool is_valid_label(std::string_view label) {
  return !label.empty() && std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '/' || c == ':';
  });
}

}  // namespace

// --- Shell::Impl ---

Shell::Impl::Impl(ShellConfig shell_config, TaskRuntime& task_runtime)
    : config(std::move(shell_config)),
      tasks(task_runtime),
      main(std::make_shared<MainThread>()),
      router(state, task_runtime) {
  router.set_access(config.access);
  main_tasks_source = watch_main_thread_tasks(main);
}

Shell::Impl::~Impl() {
  main->close(std::string(kLoopEnded));
  if (main_tasks_source != 0) {
    g_source_remove(main_tasks_source);
  }
  // The program is ending: nobody is told about the windows that go with it, since the listeners may
  // hold on to things that are already gone.
  listeners.clear();
  for (auto& [label, window] : windows) {
    window->impl().handlers.clear();
  }
  // Destroying a window removes it from the map through its destroy signal; copy the labels first.
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows) {
    labels.push_back(label);
  }
  for (const auto& label : labels) {
    if (auto found = windows.find(label); found != windows.end()) {
      found->second->destroy();
    }
  }
  windows.clear();
  if (rebuild_source != 0) {
    g_source_remove(rebuild_source);
  }
  if (anchor != nullptr) {
    g_signal_handlers_disconnect_by_data(anchor, this);
    g_object_unref(anchor);
  }
  for (auto* script : page_scripts) {
    webkit_user_script_unref(script);
  }
  if (automation != nullptr) {
    g_signal_handlers_disconnect_by_data(automation, this);
    g_object_unref(automation);
  }
  if (web_context != nullptr) {
    g_signal_handlers_disconnect_by_data(web_context, this);
    g_object_unref(web_context);
  }
  if (loop != nullptr) {
    g_main_loop_unref(loop);
  }
}

std::expected<void, std::string> Shell::Impl::require_main_thread(std::string_view what) const {
  if (!is_main_thread()) {
    return std::unexpected(fmt::format("{} must be called on the main thread", what));
  }
  return {};
}

void Shell::Impl::deliver_event(const std::optional<std::string>& window_label, const std::string& event,
                                const std::string& payload_json) {
  auto targets = window_label ? events.listeners(event, *window_label) : events.listeners(event);
  for (const auto& listener : targets) {
    auto found = windows.find(listener.webview);
    if (found == windows.end()) {
      continue;
    }
    auto script = event_delivery_script(listener, payload_json);
    if (!script) {
      log::warn(log::kLibTarget, "Failed to deliver an event", {{"event", event}, {"error", script.error()}});
      return;
    }
    found->second->evaluate_script(*script);
  }
}

void Shell::Impl::dispatch_window_event(Window& window, WindowEvent& event) {
  // Copies: a listener may add listeners or handlers while it runs.
  auto shell_listeners = listeners;
  for (auto& listener : shell_listeners) {
    guarded("window event listener", [&] { listener(window, event); });
  }
  auto window_handlers = window.impl().handlers;
  for (auto& handler : window_handlers) {
    guarded("window event handler", [&] { handler(window, event); });
  }
}

std::vector<MonitorInfo> Shell::Impl::monitor_list() const {
  if (config.monitor_layout) {
    return *config.monitor_layout;
  }
  return display_monitors();
}

void Shell::Impl::request_exit(int code) {
  exit_code = code;
  exit_requested = true;
  if (loop != nullptr) {
    g_main_loop_quit(loop);
  }
}

void Shell::Impl::forget_window(const std::string& label) {
  events.forget(label);
  std::erase(creation_order, label);
  windows.erase(label);
  drop_unused_cache();
}

namespace {

// Windows that bring no icon of their own show the application's.
void set_default_window_icon(const WindowIcon& icon) {
  const std::size_t expected = static_cast<std::size_t>(icon.width) * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected) {
    log::warn(log::kLibTarget, "Failed to set the default window icon: its pixels do not match its size",
              {{"width", icon.width}, {"height", icon.height}, {"bytes", icon.rgba.size()}});
    return;
  }
  GBytes* pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* picture =
      gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  gtk_window_set_default_icon(picture);
  g_object_unref(picture);
  g_bytes_unref(pixels);
}

}  // namespace

namespace {

// libglvnd's list of EGL driver files; empty, the EGL loader finds no driver.
constexpr const char* kEglVendorFiles = "__EGL_VENDOR_LIBRARY_FILENAMES";
// Whether use_no_toolkit_gl set it, so that the user's own setting is never taken away.
bool g_egl_hidden = false;

// Sets `name` unless the user did; what we set is ours alone and stays out of the applications we open.
void set_own_variable(const char* name, const char* value) {
  if (g_getenv(name) == nullptr && g_setenv(name, value, TRUE)) {
    platform::keep_from_opened_applications(name);
  }
}

}  // namespace

void use_no_toolkit_gl() {
  set_own_variable("GDK_GL", "disable");
  if (g_getenv(kEglVendorFiles) == nullptr) {
    g_egl_hidden = g_setenv(kEglVendorFiles, "", TRUE) != FALSE;
  }
}

void use_script_interpreter() {
  set_own_variable("JSC_useJIT", "0");
}

void use_no_memory_pressure_monitor() {
  set_own_variable("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1");
}

void restore_gl_for_web_process() {
  if (g_egl_hidden) {
    // Removing a variable shifts the environment in place (nothing is freed), so a thread reading it at
    // the same moment sees it with or without this one.
    g_unsetenv(kEglVendorFiles);
    g_egl_hidden = false;
  }
}

// --- Shell ---

std::expected<std::unique_ptr<Shell>, std::string> Shell::create(ShellConfig config, TaskRuntime& tasks) {
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected("Failed to initialize GTK: cannot open the display");
  }
  auto impl = std::make_unique<Impl>(std::move(config), tasks);
  if (impl->config.default_icon) {
    set_default_window_icon(*impl->config.default_icon);
  }
  // The web context is made with the first window that shows a page.
  impl->register_builtin_commands();
  return std::unique_ptr<Shell>(new Shell(std::move(impl)));
}

Shell::Shell(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Shell::~Shell() {
  for (guint source : m_impl->signal_sources) {
    g_source_remove(source);
  }
}

void Shell::add_quit_signal_handler(std::function<void(int signal)> handler) {
  struct Watch {
    std::function<void(int)> handler;
    int signal;
  };
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    guint source = g_unix_signal_add_full(
        G_PRIORITY_HIGH, signal,
        [](gpointer data) -> gboolean {
          auto* watch = static_cast<Watch*>(data);
          guarded("quit signal", [&] { watch->handler(watch->signal); });
          return G_SOURCE_CONTINUE;
        },
        new Watch{handler, signal}, [](gpointer data) { delete static_cast<Watch*>(data); });
    m_impl->signal_sources.push_back(source);
  }
}

MainThread& Shell::main_thread() {
  return *m_impl->main;
}
ManagedState& Shell::state() {
  return m_impl->state;
}
const AppInfo& Shell::app() const {
  return m_impl->config.app;
}
const AppPaths& Shell::paths() const {
  return m_impl->config.paths;
}

std::expected<void, std::string> Shell::emit(std::string_view event, std::string_view payload_json) {
  if (!nlohmann::json::accept(payload_json)) {
    return std::unexpected(fmt::format("the payload of event {} is not JSON", event));
  }
  return m_impl->main->post(
      [impl = m_impl.get(), event = std::string(event), payload = std::string(payload_json)] {
        impl->deliver_event(std::nullopt, event, payload);
      });
}

std::expected<void, std::string> Shell::emit_to(std::string_view label, std::string_view event,
                                                std::string_view payload_json) {
  if (!nlohmann::json::accept(payload_json)) {
    return std::unexpected(fmt::format("the payload of event {} is not JSON", event));
  }
  return m_impl->main->post(
      [impl = m_impl.get(), label = std::string(label), event = std::string(event),
       payload = std::string(payload_json)] { impl->deliver_event(label, event, payload); });
}

std::expected<void, std::string> Shell::run_page_callback(std::string_view label, std::uint32_t callback_id,
                                                          std::string_view value_json) {
  auto script = callback_delivery_script(callback_id, value_json);
  if (!script) {
    return std::unexpected(script.error());
  }
  return m_impl->main->post([impl = m_impl.get(), label = std::string(label), script = std::move(*script)] {
    if (auto found = impl->windows.find(label); found != impl->windows.end()) {
      found->second->evaluate_script(script);
    }
  });
}

void Shell::exit(int code) {
  auto posted = m_impl->main->post([impl = m_impl.get(), code] { impl->request_exit(code); });
  if (!posted) {
    log::debug(log::kLibTarget, "Exit requested after the event loop ended", {{"code", code}});
  }
}

void Shell::set_command_handler(CommandHandler handler) {
  m_impl->router.set_command_handler(std::move(handler));
}

void Shell::add_plugin_command(std::string name, CommandThread thread, CommandBody body) {
  m_impl->router.add_plugin_command(std::move(name), thread, std::move(body));
}

std::vector<std::string> Shell::plugin_command_names() const {
  return m_impl->router.plugin_command_names();
}

void Shell::add_deferred_plugin_command(std::string name, DeferredCommandBody body) {
  m_impl->router.add_deferred_plugin_command(std::move(name), std::move(body));
}

void Shell::add_window_event_listener(WindowEventListener listener) {
  m_impl->listeners.push_back(std::move(listener));
}

void Shell::set_link_handler(LinkHandler handler) {
  m_impl->link_handler = std::move(handler);
}

void Shell::set_automation_window_chooser(std::function<Window*()> chooser) {
  m_impl->automation_chooser = std::move(chooser);
}

std::expected<Window*, std::string> Shell::create_window(WindowDescription description) {
  if (auto on_main = m_impl->require_main_thread("create_window"); !on_main) {
    return std::unexpected(on_main.error());
  }
  if (!is_valid_label(description.label)) {
    return std::unexpected(fmt::format("invalid window label \"{}\"", description.label));
  }
  if (m_impl->windows.contains(description.label)) {
    return std::unexpected(fmt::format("a window labelled '{}' already exists", description.label));
  }
  if (!description.route.starts_with('/')) {
    return std::unexpected(fmt::format("invalid route \"{}\": a route starts with /", description.route));
  }
  const std::string label = description.label;
  auto window = std::make_unique<Window>(std::make_unique<Window::Impl>(*m_impl, std::move(description)));
  Window* raw = window.get();
  m_impl->windows.emplace(label, std::move(window));
  m_impl->creation_order.push_back(label);
  if (auto built = raw->impl().build(*raw); !built) {
    // A half-built window may already have a GTK side; destroying it also forgets it.
    if (m_impl->windows.contains(label)) {
      raw->destroy();
      m_impl->forget_window(label);
    }
    return std::unexpected(built.error());
  }
  log::debug(log::kLibTarget, "Window created", {{"label", label}});
  return raw;
}

Window* Shell::window(std::string_view label) {
  if (!m_impl->is_main_thread()) {
    return nullptr;
  }
  auto found = m_impl->windows.find(label);
  return found == m_impl->windows.end() ? nullptr : found->second.get();
}

std::vector<std::string> Shell::window_labels() const {
  return m_impl->creation_order;
}

std::expected<void, std::string> Shell::evaluate_script(std::string_view label, std::string_view script) {
  if (auto on_main = m_impl->require_main_thread("evaluate_script"); !on_main) {
    return on_main;
  }
  Window* target = window(label);
  if (target == nullptr) {
    return std::unexpected(fmt::format("Window '{}' not found", label));
  }
  target->evaluate_script(script);
  return {};
}

std::expected<std::vector<MonitorInfo>, std::string> Shell::monitors() const {
  if (auto on_main = m_impl->require_main_thread("monitors"); !on_main) {
    return std::unexpected(on_main.error());
  }
  auto found = m_impl->monitor_list();
  if (found.empty()) {
    return std::unexpected("the display reports no screen");
  }
  return found;
}

std::optional<MonitorInfo> Shell::primary_monitor() const {
  auto all = monitors();
  if (!all || all->empty()) {
    return std::nullopt;
  }
  return all->front();
}

PhysicalPosition Shell::cursor_position() const {
  return pointer_position().value_or(PhysicalPosition{});
}

std::expected<int, std::string> Shell::run(SetupSteps setup) {
  if (auto on_main = m_impl->require_main_thread("run"); !on_main) {
    return std::unexpected(on_main.error());
  }
  Impl& impl = *m_impl;
  if (impl.loop == nullptr) {
    impl.loop = g_main_loop_new(nullptr, FALSE);
  }
  struct Start {
    Shell* shell;
    SetupSteps setup;
    std::optional<std::string> error;
    bool ran = false;
    // Whether the start got to its end, with or without an error.
    bool finished = false;
  } start{this, std::move(setup), std::nullopt};
  if (impl.exit_requested) {
    impl.main->close(std::string(kLoopEnded));
    return impl.exit_code;
  }
  guint start_source = g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto& state = *static_cast<Start*>(data);
        state.ran = true;
        guarded("start", [&] {
          Impl& shell = *state.shell->m_impl;
          // An exception out of a set-up step (memory running out while a file is read, say) ends the
          // start like a step's error: a program left idling with no tray and no timer helps nobody.
          try {
            if (shell.config.assets) {
              shell.config.assets->setup();
            }
            // The set-up steps (tray, timer) need no page, so they come first: the web side's start (the
            // web context and its graphics, the web and network processes) is most of the start-up time.
            if (state.setup) {
              if (auto done = state.setup(*state.shell); !done) {
                state.error = done.error();
              }
            }
            if (!state.error) {
              for (const auto& description : shell.config.declared_windows) {
                if (auto made = state.shell->create_window(description); !made) {
                  state.error = made.error();
                  break;
                }
              }
            }
          } catch (const std::exception& e) {
            state.error = fmt::format("{}: {}", kStartException, e.what());
          } catch (...) {
            state.error = fmt::format("{} of an unknown type", kStartException);
          }
          state.finished = true;
        });
        // Not finished: even noting the error failed. The start must not go on either way.
        if (!state.finished || state.error) {
          g_main_loop_quit(state.shell->m_impl->loop);
        }
        return G_SOURCE_REMOVE;
      },
      &start, nullptr);
  g_main_loop_run(impl.loop);
  if (!start.ran) {
    // The loop ended before it ever got to the set-up; the source must not outlive `start`.
    g_source_remove(start_source);
  }
  impl.main->close(std::string(kLoopEnded));
  if (start.error) {
    return std::unexpected(*start.error);
  }
  if (start.ran && !start.finished) {
    return std::unexpected(std::string(kStartException));
  }
  return impl.exit_code;
}

}  // namespace halcyra
