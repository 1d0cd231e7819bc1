#include "platform/evdev_mapping.h"

#include <linux/input-event-codes.h>

#include <cstring>

namespace halcyra::platform {

std::optional<GamepadInputValue> map_evdev_event(unsigned type, unsigned code, int value,
                                                 std::optional<EvdevAbsRange> abs_range) {
  GamepadInputValue input;
  // Event type and code together name the element; the same element of two devices is one element.
  input.element = (type << 16) | code;
  input.value = value;
  switch (type) {
    case EV_KEY:
      input.usage_page = kUsagePageButton;
      input.usage = code >= BTN_MISC ? code - BTN_MISC + 1 : 0;
      input.logical_min = 0;
      input.logical_max = 1;
      return input;
    case EV_ABS: {
      EvdevAbsRange range = abs_range.value_or(EvdevAbsRange{});
      input.logical_min = range.minimum;
      input.logical_max = range.maximum;
      if (code <= ABS_WHEEL) {
        // The kernel turns HID generic-desktop X..Wheel into ABS_X..ABS_WHEEL in this order; reading
        // them back the same way gives sticks and triggers their dead zone.
        input.usage_page = kUsagePageGenericDesktop;
        input.usage = kUsageX + code;
      } else if (code == ABS_GAS || code == ABS_BRAKE) {
        input.usage_page = kUsagePageSimulation;
        input.usage = code == ABS_GAS ? 0xC4 : 0xC5;  // accelerator, brake
      } else if (code >= ABS_HAT0X && code <= ABS_HAT3Y) {
        // evdev splits a hat into an X and a Y axis (-1, 0, 1); like a HID hat, any move counts.
        input.usage_page = kUsagePageGenericDesktop;
        input.usage = kUsageHatSwitch;
      } else {
        // Other axes (pressure, tilt, volume, miscellaneous) carry sensor or status data rather than
        // the user's hands on the controller, so like vendor-defined HID elements they never count.
        input.usage_page = kUsagePageVendorDefined;
        input.usage = code;
      }
      return input;
    }
    default:
      return std::nullopt;
  }
}

bool is_game_controller_node(const char* devnode, const char* joystick_property) {
  if (devnode == nullptr || joystick_property == nullptr || std::strcmp(joystick_property, "1") != 0) {
    return false;
  }
  constexpr std::string_view prefix = "/dev/input/event";
  std::string_view node(devnode);
  if (!node.starts_with(prefix) || node.size() == prefix.size()) {
    return false;
  }
  for (char c : node.substr(prefix.size())) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

}  // namespace halcyra::platform
