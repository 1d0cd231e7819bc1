/*
 * Turns controller input into a time since the last activity. The source hands each value to
 * record(), which compares it with the element's previous value and stamps the clock when it
 * counts; idle_duration() reads that stamp under the same mutex. One process-wide monitor is
 * built, started and then published through an atomic pointer, which the idle query reads.
 */
#include "presence/gamepad_activity.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "core/log.h"

namespace halcyra {
namespace {

using platform::GamepadInputValue;

bool is_axis_activity(const GamepadInputValue& input) {
  std::int64_t minimum = input.logical_min;
  std::int64_t maximum = input.logical_max;
  std::int64_t centre = minimum + (maximum - minimum) / 2;
  // With a range of 0 to 255 the centre is 127 and the dead zone 12, so 116 to 138 is rest while
  // 115 and 139 count. Ranges narrower than 160 get the floor of 8.
  std::int64_t dead_zone = std::max<std::int64_t>((maximum - minimum) / 20, 8);
  std::int64_t offset = 0;
  if (__builtin_sub_overflow(input.value, centre, &offset)) {
    return true;  // as far from the centre as a value can be
  }
  // The magnitude of the most negative offset cannot be taken, but it is far outside any dead zone.
  return offset == INT64_MIN || std::llabs(offset) >= dead_zone;
}

}  // namespace

bool is_gamepad_activity(const GamepadInputValue& input, std::optional<std::int64_t> previous) {
  bool changed = !previous || *previous != input.value;
  switch (input.usage_page) {
    case platform::kUsagePageVendorDefined:
      return false;
    case platform::kUsagePageGenericDesktop:
      // An axis whose minimum is not below its maximum has no usable centre, so it is judged by
      // change alone, like a hat.
      if (input.usage != platform::kUsageHatSwitch && input.logical_min < input.logical_max) {
        return changed && is_axis_activity(input);
      }
      return changed;
    case platform::kUsagePageButton:
      return input.value != 0 && changed;
    default:
      return changed;
  }
}

void GamepadActivity::record(const GamepadInputValue& input) {
  std::lock_guard lock(m_mutex);
  std::optional<std::int64_t> previous;
  auto [slot, inserted] = m_values.try_emplace(input.element, input.value);
  if (!inserted) {
    // try_emplace() leaves an existing value untouched, so the old one must be read here before it
    // is overwritten.
    previous = slot->second;
    slot->second = input.value;
  }
  if (is_gamepad_activity(input, previous)) {
    m_last_activity = m_clock.now();
  }
}

std::optional<std::chrono::nanoseconds> GamepadActivity::idle_duration() const {
  std::optional<MonoTime> last;
  {
    std::lock_guard lock(m_mutex);
    last = m_last_activity;
  }
  if (!last) {
    return std::nullopt;
  }
  return std::max(m_clock.now() - *last, MonoTime::duration::zero());
}

GamepadMonitor::GamepadMonitor(std::unique_ptr<platform::GamepadInputSource> source, const Clock& clock)
    : m_activity(std::make_shared<GamepadActivity>(clock)), m_source(std::move(source)) {}

void GamepadMonitor::start() {
  // The callback shares ownership of the record, so it stays valid for as long as the source keeps
  // the callback.
  auto started =
      m_source->start([activity = m_activity](const GamepadInputValue& input) { activity->record(input); });
  if (!started) {
    log::debug("halcyra_lib", "Game-controller thread could not start", {{"error", started.error()}});
  }
}

namespace {

std::atomic<GamepadMonitor*> g_gamepad_monitor{nullptr};

}  // namespace

void start_gamepad_thread() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The monitor and its thread live as long as the process; they are deliberately never torn down,
    // so that nothing joins the thread while the process exits.
    auto* monitor = new GamepadMonitor(platform::create_evdev_gamepad_source(), Clock::system());
    monitor->start();
    // The release store pairs with the acquire load in gamepad_idle_duration(): a reader that sees
    // the pointer also sees the finished monitor.
    g_gamepad_monitor.store(monitor, std::memory_order_release);
  });
}

std::optional<std::chrono::nanoseconds> gamepad_idle_duration() {
  const GamepadMonitor* monitor = g_gamepad_monitor.load(std::memory_order_acquire);
  if (monitor == nullptr) {
    return std::nullopt;
  }
  return monitor->activity().idle_duration();
}

}  // namespace halcyra
