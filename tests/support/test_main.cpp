#include <gtest/gtest.h>

#include <cstdlib>

#include "core/log.h"

// The main of the test binaries that do not link the program module (the program's own tests use
// program_test_main.cpp, which can also run as the crash monitor).
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Tests read log records through a capture; the console stays quiet unless asked for.
  halcyra::log::set_console_enabled(std::getenv("HALCYRA_TEST_LOG") != nullptr);
  return RUN_ALL_TESTS();
}
