#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/log.h"
#include "platform/gamepad_input.h"
#include "support/eventually.h"

namespace halcyra::platform {
namespace {

std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    names.push_back(name);
  }
  return names;
}

bool has_thread(const std::string& name) {
  auto names = thread_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Whatever devices this machine has, the thread starts under its short name, logs its full one, and
// ends when the source goes.
TEST(EvdevGamepadSourceTest, ThreadRunsUnderItsNameAndStopsWithTheSource) {
  log::Capture capture;
  auto source = create_evdev_gamepad_source();
  ASSERT_TRUE(source->start([](const GamepadInputValue&) {}));
  ASSERT_TRUE(eventually([&] { return !capture.find("Game-controller thread started").empty(); }));
  auto started = capture.find("Game-controller thread started");
  EXPECT_EQ(started[0].field("thread")->text, "halcyra-gamepad-monitor");
  EXPECT_TRUE(has_thread("halcyra-gamepad"));
  EXPECT_FALSE(source->start([](const GamepadInputValue&) {}));  // one thread per source

  source.reset();  // joins
  EXPECT_FALSE(has_thread("halcyra-gamepad"));
  EXPECT_EQ(capture.find("Game-controller thread stopped").size(), 1u);
}

// A stop asked for before the thread first waits must not be missed.
TEST(EvdevGamepadSourceTest, StopRightAfterStartEndsTheThread) {
  for (int i = 0; i < 20; ++i) {
    auto source = create_evdev_gamepad_source();
    ASSERT_TRUE(source->start([](const GamepadInputValue&) {}));
  }
  EXPECT_FALSE(has_thread("halcyra-gamepad"));
}

}  // namespace
}  // namespace halcyra::platform
