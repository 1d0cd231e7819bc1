#pragma once

// How evdev events of a game controller become HID-style input values. Kept apart from the device
// handling so that it can be tested without devices.

#include <optional>
#include <string_view>

#include "platform/gamepad_input.h"

namespace halcyra::platform {

struct EvdevAbsRange {
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
};

// The input value of one evdev event, or none for events that carry no controller input (sync,
// scan codes, relative motion, force feedback). `abs_range` is the axis' range for EV_ABS events.
std::optional<GamepadInputValue> map_evdev_event(unsigned type, unsigned code, int value,
                                                 std::optional<EvdevAbsRange> abs_range);

// Whether a udev input device is a game controller we read: an event node that udev marks as a
// joystick (ID_INPUT_JOYSTICK=1). Either argument may be null.
bool is_game_controller_node(const char* devnode, const char* joystick_property);

}  // namespace halcyra::platform
