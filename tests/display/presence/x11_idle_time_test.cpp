#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/desktop_services.h"
#include "platform/idle_time.h"
#include "presence/idle_detector.h"
#include "support/child_process.h"
#include "support/eventually.h"

namespace halcyra::platform {
namespace {

using namespace std::chrono_literals;

void move_pointer_to(int x, int y) {
  auto tool = ChildProcess::spawn({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
  ASSERT_TRUE(tool) << tool.error();
  ASSERT_EQ(tool->wait(), 0);
}

TEST(X11IdleTimeTest, GrowsWhileUntouchedAndResetsOnInput) {
  auto idle = create_x11_idle_time();
  ASSERT_TRUE(idle) << idle.error();
  move_pointer_to(10, 10);
  auto start = (*idle)->idle_time();
  ASSERT_TRUE(start) << start.error();

  // The X server's own clock moves on; no input arrives meanwhile.
  std::chrono::milliseconds latest = *start;
  EXPECT_TRUE(eventually([&] {
    latest = (*idle)->idle_time().value_or(0ms);
    return latest >= *start + 150ms;
  }));

  move_pointer_to(300, 200);
  EXPECT_TRUE(eventually([&] { return (*idle)->idle_time().value_or(latest) < latest; }));
}

// A private X server without the XScreenSaver extension; its display number comes back through a pipe.
TEST(X11IdleTimeTest, DisplayWithoutTheExtensionOffersNoIdleTime) {
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, 0), 0);
  fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
  auto server = ChildProcess::spawn({"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-extension",
                                     "MIT-SCREEN-SAVER", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
  close(pipe_fds[1]);
  ASSERT_TRUE(server) << server.error();
  // The number ends with a newline; the server dies if the pipe closes before that is written.
  std::string text;
  char buffer[16];
  while (!text.ends_with('\n')) {
    pollfd ready{pipe_fds[0], POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 10000), 1) << "Xvfb did not report its display";
    ssize_t length = read(pipe_fds[0], buffer, sizeof buffer);
    ASSERT_GT(length, 0) << "Xvfb ended without reporting its display";
    text.append(buffer, static_cast<std::size_t>(length));
  }
  close(pipe_fds[0]);
  int number = -1;
  std::from_chars(text.data(), text.data() + text.size(), number);
  ASSERT_GE(number, 0);

  // Appended rather than `":" + ...`: g++ 12 at -O3 reports a false -Wrestrict for that operator.
  std::string display = ":";
  display += std::to_string(number);
  auto idle = create_x11_idle_time(display);
  ASSERT_FALSE(idle);
  EXPECT_EQ(idle.error(), "The X display has no XScreenSaver extension") << "display :" << number;
}

TEST(X11IdleTimeTest, NoDisplayOffersNoIdleTime) {
  auto idle = create_x11_idle_time(":9999");
  ASSERT_FALSE(idle);
  EXPECT_EQ(idle.error(), "Cannot open the X display");
}

// The program's detector: the display's idle time, with the game-controller thread started beside it.
TEST(X11IdleTimeTest, SystemIdleDetectorAnswersTheDisplaysIdleTime) {
  auto detector = create_system_idle_detector();
  ASSERT_TRUE(detector) << detector.error();
  move_pointer_to(50, 60);
  auto idle = (*detector)->idle_duration();
  ASSERT_TRUE(idle) << idle.error();
  EXPECT_LT(*idle, std::chrono::seconds(5));
  std::string name;
  EXPECT_TRUE(eventually([&] {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::getline(std::ifstream(task.path() / "comm"), name);
      if (name == "halcyra-gamepad") {
        return true;
      }
    }
    return false;
  }));
}

}  // namespace
}  // namespace halcyra::platform
