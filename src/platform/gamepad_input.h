#pragma once

// Input from joysticks, game pads and multi-axis controllers, described the way HID reports describe
// it (usage page, usage, element, logical range), so that the rule deciding what counts as activity
// does not depend on how the platform reads the devices.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace halcyra::platform {

// HID usage pages the game-controller input is reported on.
inline constexpr std::uint32_t kUsagePageGenericDesktop = 0x01;
inline constexpr std::uint32_t kUsagePageSimulation = 0x02;
inline constexpr std::uint32_t kUsagePageDigitizer = 0x0D;
inline constexpr std::uint32_t kUsagePageButton = 0x09;
inline constexpr std::uint32_t kUsagePageConsumer = 0x0C;
inline constexpr std::uint32_t kUsagePageVendorDefined = 0xFF00;
// Generic desktop usages.
inline constexpr std::uint32_t kUsageX = 0x30;
inline constexpr std::uint32_t kUsageHatSwitch = 0x39;

// One input value of one element of a game controller.
struct GamepadInputValue {
  std::uint32_t usage_page = 0;
  std::uint32_t usage = 0;
  std::uint32_t element = 0;  // identifies the element (axis, button, hat) within its device
  std::int64_t value = 0;
  std::int32_t logical_min = 0;
  std::int32_t logical_max = 0;
};

using GamepadInputHandler = std::function<void(const GamepadInputValue&)>;

// Watches every game controller, including ones plugged in later, on a thread of its own and hands
// each input value to the handler on that thread. Destroying the source stops the thread.
class GamepadInputSource {
 public:
  virtual ~GamepadInputSource() = default;

  // Starts watching. Fails only when the thread cannot be started; problems inside the thread (no
  // device database, a device that cannot be opened) are logged there and leave the source quiet.
  virtual std::expected<void, std::string> start(GamepadInputHandler handler) = 0;
};

// Reads evdev devices that udev marks as joysticks; hot-plug through a udev monitor.
std::unique_ptr<GamepadInputSource> create_evdev_gamepad_source();

}  // namespace halcyra::platform
