/*
 * Opens, raises and closes the windows laid over the screens for a break or its preview, and sends
 * the notifications and sounds that go with them. It keeps no list of windows: a label made of a
 * prefix and the screen's index is how later calls find them again. Opening hops to the main
 * thread and waits for the outcome, while closing is posted there and not waited for. Settings and
 * timer are asked from the host at each call, with built-in values when it has none. The commands
 * at the end expose part of this to the pages.
 */
#include "presentation/break_presentation.h"

#include <fmt/format.h>
#include <unistd.h>

#include "core/commands.h"
#include "core/log.h"
#include "i18n/translate.h"
#include "presentation/fullscreen_check.h"
#include "presentation/overlay_control.h"
#include "presentation/screens.h"
#include "shell/extensions/notifications.h"

namespace halcyra {
namespace {

constexpr std::string_view kBreakPrefix = "overlay-";
constexpr std::string_view kPreviewPrefix = "overlay-preview-";

// Shows a break or preview window, puts it above the others and asks its page to show itself. Each step
// may fail on its own (the window may be closing) and none stops the others.
void bring_forward(Shell& shell, const std::string& label) {
  Window* window = shell.window(label);
  if (window == nullptr) {
    return;
  }
  window->show();
  // The break is the point of the program: it takes the focus now, whatever the window manager's rules
  // against windows that were not asked for by the user's last input.
  window->set_focus();
  window->set_always_on_top(true);
  window->raise_without_activating();
  (void)shell.evaluate_script(label, kScheduleShowScript);
}

}  // namespace

// The index is the screen's place in the list read at that opening, not a lasting name of the
// screen: with the first of two screens unplugged, the other goes from "overlay-1" to "overlay-0".
std::string break_window_label(std::size_t index) {
  return fmt::format("{}{}", kBreakPrefix, index);
}

std::string preview_window_label(std::size_t index) {
  return fmt::format("{}{}", kPreviewPrefix, index);
}

bool is_preview_window_label(std::string_view label) {
  return label.starts_with(kPreviewPrefix);
}

// The break prefix alone is not enough: "overlay-preview-0" begins with it too, so without the
// second test the closing of a break would take open previews with it.
bool is_break_window_label(std::string_view label) {
  return label.starts_with(kBreakPrefix) && !is_preview_window_label(label);
}

WindowDescription break_window_description(std::string label, std::string_view title,
                                           const MonitorInfo& screen, std::string_view route) {
  WindowDescription description;
  description.label = std::move(label);
  description.title = std::string(title);
  // Appended rather than `"/" + ...`: g++ 12 at -O3 reports a false -Wrestrict for that operator.
  description.route = "/";
  // The slash is added here, so a route comes without one: "break" becomes "/break", while
  // "/break" would become "//break".
  description.route += route;
  // The screen's numbers are taken over without a scale: 1920 by 1080 at x 1920 gives a logical
  // 1920.0 by 1080.0 at x 1920.0.
  description.inner_size =
      LogicalSize{static_cast<double>(screen.size.width), static_cast<double>(screen.size.height)};
  description.position =
      LogicalPosition{static_cast<double>(screen.position.x), static_cast<double>(screen.position.y)};
  // Made hidden; bring_forward() shows it afterwards, so a caller that leaves that step out has a
  // window nobody sees.
  description.visible = false;
  description.decorations = false;
  description.title_strip = true;
  description.resizable = false;
  description.skip_taskbar = true;
  description.always_on_top = true;
  description.visible_on_all_workspaces = true;
  description.focus = true;
  description.fullscreen = true;
  description.background = kBreakBackground;
  description.init_script = std::string(kPrePaintScript);
  return description;
}

// `m_sounds` is built from `m_services`, so the class must declare `m_services` before it: members
// are initialised in order of declaration, whatever order is written here. The shell and the
// runtime are captured by reference in callables made here and must outlive this object.
BreakPresentation::BreakPresentation(Shell& shell, TaskRuntime& tasks, PresentationHost& host,
                                     PresentationServices services)
    : m_shell(shell),
      m_tasks(tasks),
      m_host(host),
      m_services(std::move(services)),
      m_sounds(m_services.sound_player,
               [&tasks](std::function<void()> work) { tasks.spawn(std::move(work)); }) {
  // Empty services get their real counterparts here, so later methods call `random` and
  // `create_window` without a check. A pid of 0 means none was given.
  if (!m_services.random) {
    m_services.random = system_random;
  }
  if (!m_services.create_window) {
    m_services.create_window = [&shell](WindowDescription description) {
      return shell.create_window(std::move(description));
    };
  }
  if (m_services.own_pid == 0) {
    m_services.own_pid = static_cast<std::int32_t>(::getpid());
  }
}

// --- opening and closing ---

std::expected<void, std::string> BreakPresentation::show_break_overlay_windows(std::string_view route,
                                                                               bool is_long) {
  // A failed hop counts as "no": the check must never stop a break.
  const bool fullscreen =
      run_on_main_thread_with_result(m_shell, [this]() -> std::expected<bool, std::string> {
        return is_any_app_fullscreen();
      }).value_or(false);
  // The notice does not end the call: the windows are opened either way.
  if (fullscreen) {
    post_fullscreen_notice(is_long);
    log::info(log::kLibTarget, "Fullscreen app detected, showed notification instead of overlay");
  }
  std::string owned_route(route);
  auto opened =
      run_on_main_thread_with_result(m_shell, [this, owned_route]() -> std::expected<bool, std::string> {
        if (auto done = open_break_windows(owned_route); !done) {
          return std::unexpected(done.error());
        }
        return true;
      });
  if (!opened) {
    return std::unexpected(opened.error());
  }
  // Reached only when every screen has its window. If the second of three fails, the first stays
  // open and the stored route keeps its earlier value.
  update_current_route(std::move(owned_route));
  return {};
}

void BreakPresentation::post_fullscreen_notice(bool is_long) {
  // English texts for a host without settings, in which case the sound is on too; otherwise all
  // three values are replaced below.
  std::string title = "Time for a break!";
  std::string body = "Exit fullscreen to see your break reminder";
  bool with_sound = true;
  if (auto settings = m_host.settings()) {
    title = tr_for_locale(settings->locale, "notification-break-title");
    body = tr_for_locale(settings->locale,
                         is_long ? "notification-break-body-long" : "notification-break-body-short");
    with_sound = settings->sound_enabled;
  }
  // On a worker, not the main thread: posting waits for the notification server, and one that does not
  // answer must never freeze a window.
  m_tasks.spawn([this, title = std::move(title), body = std::move(body), with_sound] {
    // The sound follows even when the notification failed, and failures are only logged since
    // nobody waits for this task. It holds a bare `this`, so the presentation must still exist
    // when it runs.
    if (auto shown = show_break_notification(title, body); !shown) {
      log::warn(log::kLibTarget, "Failed to show break notification", {{"error", shown.error()}});
    }
    if (with_sound) {
      if (auto played = m_sounds.play_break_alert_sound(); !played) {
        log::warn(log::kLibTarget, "Failed to play break alert sound", {{"error", played.error()}});
      }
    }
  });
}

std::expected<void, std::string> BreakPresentation::open_break_windows(const std::string& route) {
  // Read anew at each opening. An empty list opens nothing and still counts as success.
  const std::vector<MonitorInfo> screens = get_all_monitors_native(m_shell);
  log::debug(log::kLibTarget, "Showing break overlay windows (native coordinates)",
             {{"route", route}, {"monitors", screens.size()}});
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const std::string label = break_window_label(i);
    // A window still open from an earlier opening is reused as it is, with the page it shows.
    if (m_shell.window(label) == nullptr) {
      const MonitorInfo& screen = screens[i];
      log::debug(log::kLibTarget, "Creating overlay window",
                 {{"label", label},
                  {"x", screen.position.x},
                  {"y", screen.position.y},
                  {"w", screen.size.width},
                  {"h", screen.size.height}});
      // The screens before this one keep their windows; those after it get none.
      if (auto made = create_overlay_for_monitor(i, screen, route); !made) {
        return made;
      }
    }
    bring_forward(m_shell, label);
  }
  return {};
}

std::expected<void, std::string> BreakPresentation::create_overlay_for_monitor(std::size_t index,
                                                                               const MonitorInfo& screen,
                                                                               std::string_view route) {
  const std::string label = break_window_label(index);
  auto made = m_services.create_window(break_window_description(label, kBreakWindowTitle, screen, route));
  if (!made) {
    return std::unexpected(fmt::format("Failed to create overlay window: {}", made.error()));
  }
  log::debug(log::kLibTarget, "Created overlay window",
             {{"label", label},
              {"x", screen.position.x},
              {"y", screen.position.y},
              {"w", screen.size.width},
              {"h", screen.size.height}});
  return {};
}

// Does not wait for the windows to close and reports success whatever becomes of the posted task.
// The route is cleared without waiting either, so it can be empty while break windows are still
// open.
std::expected<void, std::string> BreakPresentation::hide_break_overlay_windows() {
  (void)m_shell.post(
      [this] { close_windows(is_break_window_label, "Closing break overlay windows (native)"); });
  update_current_route(std::nullopt);
  return {};
}

void BreakPresentation::close_windows(bool (*matches)(std::string_view label), std::string_view what) {
  // Every such window, not only those of the screens there are now: a window on a screen that was
  // unplugged during the break must not outlive it.
  std::vector<std::string> labels;
  // The labels are collected before the first close, so closing does not disturb this walk; each
  // window is then looked up again and skipped if it has gone meanwhile.
  for (const auto& label : m_shell.window_labels()) {
    if (matches(label)) {
      labels.push_back(label);
    }
  }
  // `monitors` is the number of screens now, not of windows closed: after one of two screens was
  // unplugged it says 1 while two windows close.
  log::debug(log::kLibTarget, what, {{"monitors", get_all_monitors_native(m_shell).size()}});
  for (const auto& label : labels) {
    if (Window* window = m_shell.window(label)) {
      window->close();
    }
  }
}

void BreakPresentation::update_current_route(std::optional<std::string> route) {
  // Without an OverlayControl in the state the route is dropped silently. An empty route is what
  // hiding the break stores.
  auto control = m_shell.state().try_get<OverlayControl>();
  if (control == nullptr) {
    return;
  }
  control->current_route.with([&](std::optional<std::string>& current) { current = std::move(route); });
}

std::expected<void, std::string> BreakPresentation::activate_overlay_window(std::string_view label) {
  // Pages may raise break and preview windows only; any other window is not theirs to bring forward.
  Window* window = label.starts_with(kBreakPrefix) ? m_shell.window(label) : nullptr;
  if (window == nullptr) {
    return std::unexpected(fmt::format("Window '{}' not found", label));
  }
  window->set_focus();
  window->set_always_on_top(true);
  window->raise_without_activating();
  return {};
}

bool BreakPresentation::is_any_app_fullscreen() {
  std::optional<PhysicalSize> primary;
  if (auto screen = m_shell.primary_monitor()) {
    primary = screen->size;
  }
  // The qualifier is needed: inside the class the bare name finds this method, not the free
  // function. `screen_windows` is handed on even if null, as the constructor gives it no default.
  return halcyra::is_any_app_fullscreen(m_services.screen_windows.get(), m_services.own_pid, primary);
}

// --- previews and the full break ---

std::expected<void, std::string> BreakPresentation::create_preview_overlay_for_monitor(
    std::size_t index, const MonitorInfo& screen, std::string_view route) {
  // An open preview is replaced, unlike a break window, so it shows the route of the latest call.
  const std::string label = preview_window_label(index);
  // The old preview goes before its successor is built under the same label, not later from the loop.
  if (Window* existing = m_shell.window(label)) {
    existing->destroy();
  }
  auto made = m_services.create_window(break_window_description(label, kPreviewWindowTitle, screen, route));
  if (!made) {
    return std::unexpected(fmt::format("Failed to create preview overlay window: {}", made.error()));
  }
  (*made)->set_always_on_top(true);
  return {};
}

std::expected<void, std::string> BreakPresentation::show_break_overlay_preview() {
  const AppSettings settings = m_host.settings().value_or(AppSettings::defaults());
  // Chosen once before the loop, so every screen shows the same pick.
  const std::string route = preview_route(settings.theme, m_services.random);
  if (settings.break_mode == BreakMode::Light) {
    const AppSettings fresh = m_host.settings().value_or(AppSettings::defaults());
    TimerState state;
    if (auto timer = m_host.timer_state()) {
      state = *timer;
    }
    return m_host.show_light_break_preview_and_wait(fresh.light_break_position, state, fresh);
  }
  auto shown = run_on_main_thread_with_result(m_shell, [this, route]() -> std::expected<bool, std::string> {
    const std::vector<MonitorInfo> screens = get_all_monitors_native(m_shell);
    log::debug(log::kLibTarget, "Showing break overlay preview (native)",
               {{"monitors", screens.size()}, {"route", route}});
    // The first failure ends the loop; previews already made are not closed by it.
    for (std::size_t i = 0; i < screens.size(); ++i) {
      if (auto made = create_preview_overlay_for_monitor(i, screens[i], route); !made) {
        return std::unexpected(made.error());
      }
      bring_forward(m_shell, preview_window_label(i));
    }
    return true;
  });
  if (!shown) {
    return std::unexpected(shown.error());
  }
  return {};
}

// Both forms are taken away, because the break mode may have changed since the preview was opened.
// A failure to hide the panel is ignored so that the windows are closed all the same.
void BreakPresentation::hide_break_overlay_preview() {
  (void)m_host.hide_light_break_panel_and_wait();
  (void)m_shell.post(
      [this] { close_windows(is_preview_window_label, "Hiding break overlay preview (native)"); });
}

std::expected<void, std::string> BreakPresentation::take_full_break() {
  // The panel goes first, and a failure to hide it ends the call with that error before any full
  // window is opened.
  if (auto hidden = m_host.hide_light_break_panel_and_wait(); !hidden) {
    return hidden;
  }
  // Used only for `is_long`, which chooses the wording of the fullscreen notice; without a timer
  // it is the short one.
  const std::optional<TimerState> timer = m_host.timer_state();
  // Nothing checks that a break runs: outside a long break this is a short one.
  const bool is_long = timer && timer->state == BreakState::LongBreak;
  const AppSettings settings = m_host.settings().value_or(AppSettings::defaults());
  // The background is picked once and travels in the route, so all screens share it.
  const std::string route = full_break_route(break_background(settings.theme, m_services.random));
  return show_break_overlay_windows(route, is_long);
}

// --- notifications and sounds ---

std::expected<void, std::string> BreakPresentation::show_break_notification(std::string_view title,
                                                                            std::string_view body) {
  if (auto shown = show_notification(m_shell, title, body); !shown) {
    // The same prefix as MeetingNotificationHost promises for its method of this name.
    return std::unexpected("Failed to show notification: " + shown.error());
  }
  log::debug(log::kLibTarget, fmt::format("Sent notification: {} - {}", title, body));
  return {};
}

void BreakPresentation::play_notification_sound(std::string_view sound_id) {
  const std::optional<AppSettings> settings = m_host.settings();
  // The pointer reaches into the local `settings` and holds only during this call; null says there
  // are none.
  m_sounds.play_notification_sound(settings ? &*settings : nullptr, sound_id);
}

std::expected<void, std::string> BreakPresentation::preview_sound(std::string_view sound_id) {
  // Takes the volume from the settings but does not look at `sound_enabled`.
  const AppSettings settings = m_host.settings().value_or(AppSettings::defaults());
  return m_sounds.play_sound(sound_id, sound_volume(settings.sound_volume));
}

// --- commands ---

void register_presentation_commands(CommandRegistry& registry,
                                    std::shared_ptr<BreakPresentation> presentation) {
  // Each lambda that uses the presentation holds a share of it, so the registered commands keep it
  // alive. What touches the shell directly runs on the main thread; what waits for that thread or
  // for the sound server runs as a task, so that the wait does not hold the main thread up.
  registry.add("get_monitors", CommandThread::Main, [presentation](CommandContext&) -> CommandReply {
    auto monitors = get_all_monitors(presentation->shell());
    if (!monitors) {
      return std::unexpected(monitors.error());
    }
    return monitors_json(*monitors);
  });
  registry.add("activate_overlay_window", CommandThread::Main,
               [presentation](CommandContext& context) -> CommandReply {
                 auto label = context.arg<std::string>("windowLabel");
                 if (!label) {
                   return std::unexpected(label.error());
                 }
                 if (auto done = presentation->activate_overlay_window(*label); !done) {
                   return std::unexpected(done.error());
                 }
                 return reply_null();
               });
  // A task: the answer waits until the sound has started, which the sound server may take a while to say.
  registry.add("preview_sound", CommandThread::Task, [presentation](CommandContext& context) -> CommandReply {
    auto sound_id = context.arg<std::string>("soundId");
    if (!sound_id) {
      return std::unexpected(sound_id.error());
    }
    if (auto played = presentation->preview_sound(*sound_id); !played) {
      return std::unexpected(played.error());
    }
    return reply_null();
  });
  registry.add("get_available_sounds", CommandThread::Main,
               [](CommandContext&) -> CommandReply { return available_sounds_json(); });
  registry.add("show_break_overlay_preview", CommandThread::Task,
               [presentation](CommandContext&) -> CommandReply {
                 if (auto shown = presentation->show_break_overlay_preview(); !shown) {
                   return std::unexpected(shown.error());
                 }
                 return reply_null();
               });
  registry.add("hide_break_overlay_preview", CommandThread::Task,
               [presentation](CommandContext&) -> CommandReply {
                 // The answer is null in any case: the method returns nothing, so a failure to
                 // hide is not passed on to the page.
                 presentation->hide_break_overlay_preview();
                 return reply_null();
               });
  registry.add("take_full_break", CommandThread::Task, [presentation](CommandContext&) -> CommandReply {
    if (auto taken = presentation->take_full_break(); !taken) {
      return std::unexpected(taken.error());
    }
    return reply_null();
  });
}

}  // namespace halcyra
