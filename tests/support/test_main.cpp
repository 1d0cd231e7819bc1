#include <gtest/gtest.h>

#include "core/log.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Tests read log records through a capture; the console stays quiet unless asked for.
  halcyra::log::set_console_enabled(std::getenv("HALCYRA_TEST_LOG") != nullptr);
  return RUN_ALL_TESTS();
}
