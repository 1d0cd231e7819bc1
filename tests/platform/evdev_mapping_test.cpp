/*
 * Checks how Linux input events become HID-style gamepad values and which device nodes count as
 * game controllers. A table sends single events through map_evdev_event and compares the whole
 * result. A second test passes mapped stick positions on to is_gamepad_activity, which needs the
 * logical range carried along by the mapping to find the centre and dead zone. The node filter is
 * tested separately with device paths and property values.
 */
#include "platform/evdev_mapping.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "presence/gamepad_activity.h"

namespace halcyra::platform {
namespace {

// One event and its result. An empty expected value means the event is dropped, and an empty range
// means nothing is known about the limits of the axis.
struct MappingCase {
  const char* name;
  unsigned type;
  unsigned code;
  int value;
  std::optional<EvdevAbsRange> range;
  std::optional<GamepadInputValue> expected;
};

// Compares field by field, so a field added to GamepadInputValue has to be added here or
// differences in it go unnoticed.
bool same(const GamepadInputValue& a, const GamepadInputValue& b) {
  return a.usage_page == b.usage_page && a.usage == b.usage && a.element == b.element && a.value == b.value &&
         a.logical_min == b.logical_min && a.logical_max == b.logical_max;
}

TEST(EvdevMappingTest, EventsBecomeHidStyleInput) {
  constexpr EvdevAbsRange stick{-32768, 32767};
  constexpr EvdevAbsRange hat{-1, 1};
  // The element holds the event type above the low 16 bits and the code within them, so ABS_X
  // gives 0x30000. This keeps inputs apart that share a usage, such as the axes of the hats.
  // Button usages count from 1 at BTN_MISC: BTN_SOUTH gives 0x130 - 0x100 + 1 = 49. Keys get the
  // range 0 to 1, and an axis without range information gets 0 to 0.
  const MappingCase cases[] = {
      {"left stick X", EV_ABS, ABS_X, 1200, stick,
       GamepadInputValue{kUsagePageGenericDesktop, 0x30, (EV_ABS << 16) | ABS_X, 1200, -32768, 32767}},
      {"right stick Y", EV_ABS, ABS_RY, -5, stick,
       GamepadInputValue{kUsagePageGenericDesktop, 0x34, (EV_ABS << 16) | ABS_RY, -5, -32768, 32767}},
      {"right trigger as Rz", EV_ABS, ABS_RZ, 255, EvdevAbsRange{0, 255},
       GamepadInputValue{kUsagePageGenericDesktop, 0x35, (EV_ABS << 16) | ABS_RZ, 255, 0, 255}},
      {"wheel", EV_ABS, ABS_WHEEL, 3, EvdevAbsRange{0, 1023},
       GamepadInputValue{kUsagePageGenericDesktop, 0x38, (EV_ABS << 16) | ABS_WHEEL, 3, 0, 1023}},
      {"accelerator pedal", EV_ABS, ABS_GAS, 10, EvdevAbsRange{0, 1023},
       GamepadInputValue{kUsagePageSimulation, 0xC4, (EV_ABS << 16) | ABS_GAS, 10, 0, 1023}},
      {"brake pedal", EV_ABS, ABS_BRAKE, 10, EvdevAbsRange{0, 1023},
       GamepadInputValue{kUsagePageSimulation, 0xC5, (EV_ABS << 16) | ABS_BRAKE, 10, 0, 1023}},
      {"d-pad hat X", EV_ABS, ABS_HAT0X, -1, hat,
       GamepadInputValue{kUsagePageGenericDesktop, kUsageHatSwitch, (EV_ABS << 16) | ABS_HAT0X, -1, -1, 1}},
      {"second hat Y", EV_ABS, ABS_HAT1Y, 1, hat,
       GamepadInputValue{kUsagePageGenericDesktop, kUsageHatSwitch, (EV_ABS << 16) | ABS_HAT1Y, 1, -1, 1}},
      {"axis without range information", EV_ABS, ABS_Y, 4, std::nullopt,
       GamepadInputValue{kUsagePageGenericDesktop, 0x31, (EV_ABS << 16) | ABS_Y, 4, 0, 0}},
      {"miscellaneous axis is vendor data", EV_ABS, ABS_MISC, 9, EvdevAbsRange{0, 255},
       GamepadInputValue{kUsagePageVendorDefined, ABS_MISC, (EV_ABS << 16) | ABS_MISC, 9, 0, 255}},
      {"south button", EV_KEY, BTN_SOUTH, 1, std::nullopt,
       GamepadInputValue{kUsagePageButton, BTN_SOUTH - BTN_MISC + 1, (EV_KEY << 16) | BTN_SOUTH, 1, 0, 1}},
      {"joystick trigger release", EV_KEY, BTN_TRIGGER, 0, std::nullopt,
       GamepadInputValue{kUsagePageButton, BTN_TRIGGER - BTN_MISC + 1, (EV_KEY << 16) | BTN_TRIGGER, 0, 0,
                         1}},
      {"sync report", EV_SYN, SYN_REPORT, 0, std::nullopt, std::nullopt},
      {"scan code", EV_MSC, MSC_SCAN, 589825, std::nullopt, std::nullopt},
      {"relative motion", EV_REL, REL_X, 3, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mapped = map_evdev_event(c.type, c.code, c.value, c.range);
    // Ends the test on a mismatch, so both values exist when they are dereferenced below.
    ASSERT_EQ(mapped.has_value(), c.expected.has_value());
    if (mapped) {
      EXPECT_TRUE(same(*mapped, *c.expected));
    }
  }
}

// The point of the mapping: a resting stick that jitters around its centre is no activity, a push is.
TEST(EvdevMappingTest, StickJitterStaysInsideTheDeadZone) {
  constexpr EvdevAbsRange stick{-32768, 32767};  // centre -1, dead zone 3276
  auto rest = map_evdev_event(EV_ABS, ABS_X, -1, stick);
  // The distance from the centre decides: 3274 is 3275 away from -1, one short of the dead zone,
  // while 3275 is exactly 3276 away and already counts.
  auto jitter = map_evdev_event(EV_ABS, ABS_X, 3274, stick);
  auto push = map_evdev_event(EV_ABS, ABS_X, 3275, stick);
  ASSERT_TRUE(rest && jitter && push);
  EXPECT_FALSE(is_gamepad_activity(*jitter, rest->value));
  // The previous value is only one lower, so it is the position outside the dead zone that counts
  // and not the size of the step.
  EXPECT_TRUE(is_gamepad_activity(*push, jitter->value));
}

TEST(EvdevMappingTest, OnlyJoystickEventNodesAreRead) {
  struct Case {
    const char* node;
    const char* joystick;
    bool read;
  };
  // The name must be "event" followed by digits and nothing else, and the joystick property must
  // be "1". A null for either one means the node is not read.
  const Case cases[] = {
      {"/dev/input/event7", "1", true},      {"/dev/input/event12", "1", true},
      {"/dev/input/js0", "1", false},        {"/dev/input/event", "1", false},
      {"/dev/input/event3x", "1", false},    {"/dev/input/event3", "0", false},
      {"/dev/input/event3", nullptr, false}, {nullptr, "1", false},
  };
  for (const auto& c : cases) {
    // The node may be null, which cannot be printed as a string.
    SCOPED_TRACE(c.node != nullptr ? c.node : "(none)");
    EXPECT_EQ(is_game_controller_node(c.node, c.joystick), c.read);
  }
}

}  // namespace
}  // namespace halcyra::platform
