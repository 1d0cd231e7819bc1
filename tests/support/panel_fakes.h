/*
 * Lets a test drive panel code without a display. FakePanelToolkit makes FakePanelWindows, and
 * each window enters itself in a list shared with the toolkit for as long as it exists, so
 * windows() gives the test something to click and hover. Periodic timers use the same scheme;
 * one-shot calls wait in a queue. Nothing fires by the clock: tick_timers() and run_delayed() run
 * the callbacks on the caller's thread. FakePanelHandle hands panels their services and records
 * what their buttons do.
 */
#pragma once

// A panel toolkit that draws nothing: windows keep their view tree, frame and visibility for the test to
// read, timers run when the test says so, and the test clicks and hovers buttons by view id. Also a
// recording application handle for the panels' buttons.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/panels.h"
#include "presentation/panel_kit.h"

namespace halcyra::testing {

class FakePanelWindow final : public platform::PanelWindow {
 public:
  // The frame is read from the member, because the parameter of the same name has already been
  // moved from; `spec` must stay declared before m_frame.
  FakePanelWindow(platform::PanelWindowSpec spec, std::shared_ptr<std::vector<FakePanelWindow*>> live)
      : spec(std::move(spec)), m_frame(this->spec.frame), m_live(std::move(live)) {
    m_live->push_back(this);
  }
  // Keeps dangling pointers out of windows(). The shared list also lets a window outlive its
  // toolkit.
  ~FakePanelWindow() override { std::erase(*m_live, this); }

  platform::ViewTree& views() override { return m_tree; }
  void refresh() override { ++refreshes; }
  void show() override {
    m_visible = true;
    ++shows;
  }
  void hide() override { m_visible = false; }
  bool is_visible() const override { return m_visible; }
  // The size stays as it was made, and spec.frame keeps the starting position.
  void move_to(platform::PanelPoint top_left) override {
    m_frame.x = top_left.x;
    m_frame.y = top_left.y;
    ++moves;
  }
  platform::PanelRect frame() const override { return m_frame; }
  void push_hand_cursor() override { ++cursor_depth; }
  void pop_cursor() override { --cursor_depth; }
  void set_click_handler(std::function<void(platform::ViewId)> handler) override {
    m_click = std::move(handler);
  }
  void set_hover_handler(std::function<void(platform::ViewId, bool)> handler) override {
    m_hover = std::move(handler);
  }

  // As the toolkit reports them: only shown, enabled buttons take clicks. The window may go during it.
  void click(platform::ViewId view) {
    if (m_tree[view].kind == platform::ViewKind::Button && m_tree.is_shown(view) && m_tree[view].enabled &&
        m_click) {
      // The handler may destroy this window and m_click with it, so a copy is called and no member
      // is touched afterwards.
      auto handler = m_click;
      handler(view);
    }
  }
  // Unlike click(), this passes reports on for any view, shown or not.
  void hover(platform::ViewId view, bool entered) {
    if (m_hover) {
      m_hover(view, entered);
    }
  }

  platform::PanelWindowSpec spec;
  int refreshes = 0;
  int shows = 0;
  int moves = 0;
  int cursor_depth = 0;

 private:
  platform::ViewTree m_tree;
  platform::PanelRect m_frame;
  bool m_visible = false;
  std::shared_ptr<std::vector<FakePanelWindow*>> m_live;
  std::function<void(platform::ViewId)> m_click;
  std::function<void(platform::ViewId, bool)> m_hover;
};

class FakePanelToolkit final : public platform::PanelToolkit {
 public:
  std::vector<platform::PanelRect> screen_list{{0, 0, 1440, 900}};
  platform::PanelPoint pointer_at{400, 300};
  bool icon = true;
  std::set<std::string> faces{"Inter-Regular", "Inter-Medium", "Inter-SemiBold", "Inter-Bold"};
  std::vector<std::filesystem::path> added_fonts;
  std::map<std::filesystem::path, std::string> refused_fonts;
  int pointer_queries = 0;

  std::vector<platform::PanelRect> screens() override { return screen_list; }
  platform::PanelPoint pointer() override {
    ++pointer_queries;
    return pointer_at;
  }
  std::unique_ptr<platform::PanelWindow> create_window(const platform::PanelWindowSpec& spec) override {
    ++windows_made;
    return std::make_unique<FakePanelWindow>(spec, m_live);
  }
  bool has_app_icon() override { return icon; }
  std::expected<void, std::string> add_font_file(const std::filesystem::path& file) override {
    if (auto refusal = refused_fonts.find(file); refusal != refused_fonts.end()) {
      return std::unexpected(refusal->second);
    }
    // Adding a file does not change `faces`; a test that wants a new face present puts it there.
    added_fonts.push_back(file);
    return {};
  }
  bool has_font_face(std::string_view face) override { return faces.contains(std::string(face)); }
  // Every character is half the font size wide.
  double text_width(std::string_view text, const platform::PanelFont& font) override {
    // Five letters at size 12 measure 5 * 12 / 2 = 30.
    return static_cast<double>(text.size()) * font.size / 2;
  }

  std::unique_ptr<platform::PanelTimer> every(std::chrono::milliseconds period,
                                              std::function<void()> tick) override {
    // The returned object is the timer: its address is the key in the table, and destroying it
    // removes the entry. A caller that drops it at once gets no ticks.
    auto timer = std::make_unique<Timer>(m_timers);
    m_timers->emplace(timer.get(), std::make_pair(period, std::move(tick)));
    return timer;
  }
  void after(std::chrono::milliseconds delay, std::function<void()> done) override {
    pending_delays.push_back(delay);
    m_after.push_back(std::move(done));
  }

  // Windows that exist now, oldest first.
  const std::vector<FakePanelWindow*>& windows() const { return *m_live; }
  int windows_made = 0;

  // Runs every running periodic timer once; answers how many ran.
  int tick_timers() {
    // Works on a copy because a tick may start or drop timers. One dropped by an earlier tick is
    // skipped, one started now waits for the next call, and a tick that drops its own timer still
    // has its function alive. Periods are ignored, and the order follows timer addresses, not
    // creation.
    auto running = *m_timers;
    for (auto& [timer, entry] : running) {
      if (m_timers->contains(timer)) {
        entry.second();
      }
    }
    return static_cast<int>(running.size());
  }
  std::size_t running_timers() const { return m_timers->size(); }
  std::vector<std::chrono::milliseconds> pending_delays;
  // Runs the one-shot calls that are due, in order.
  void run_delayed() {
    // The queue is emptied first, so calls scheduled by a callback wait for the next run. Delays
    // are ignored: what is queued runs in the order of the after() calls.
    auto due = std::exchange(m_after, {});
    pending_delays.clear();
    for (auto& done : due) {
      done();
    }
  }

 private:
  using Timers = std::map<void*, std::pair<std::chrono::milliseconds, std::function<void()>>>;
  class Timer final : public platform::PanelTimer {
   public:
    explicit Timer(std::shared_ptr<Timers> timers) : m_timers(std::move(timers)) {}
    ~Timer() override { m_timers->erase(this); }

   private:
    std::shared_ptr<Timers> m_timers;
  };

  std::shared_ptr<std::vector<FakePanelWindow*>> m_live = std::make_shared<std::vector<FakePanelWindow*>>();
  std::shared_ptr<Timers> m_timers = std::make_shared<Timers>();
  std::vector<std::function<void()>> m_after;
};

// The cast is unchecked, so the window must come from FakePanelToolkit.
inline FakePanelWindow* fake(platform::PanelWindow* window) {
  return static_cast<FakePanelWindow*>(window);
}

// The program as the panels' buttons see it; services are present when the test sets a scheduler.
class FakePanelHandle final : public PanelAppHandle {
 public:
  std::shared_ptr<BreakScheduler> scheduler;
  AppSettings settings = AppSettings::defaults();
  std::expected<std::filesystem::path, std::string> fonts{std::filesystem::path("/fonts")};
  std::vector<std::pair<BreakType, BreakOutcome>> records;
  std::vector<bool> full_breaks;

  std::optional<PanelServices> services() override {
    if (!scheduler) {
      return std::nullopt;
    }
    // Both functions point back at this handle, so it must outlive them. Settings are read at the
    // moment of the call, so later changes by the test are seen.
    return PanelServices{
        scheduler, [this] { return settings; },
        [this](BreakType type, BreakOutcome outcome) { records.emplace_back(type, outcome); }};
  }
  std::expected<std::filesystem::path, std::string> font_directory() override { return fonts; }
  void show_full_break(bool is_long_break) override { full_breaks.push_back(is_long_break); }
};

}  // namespace halcyra::testing
