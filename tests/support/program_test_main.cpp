#include <gtest/gtest.h>

#include <cstdlib>

#include "app/crash_client.h"
#include "app/crash_monitor.h"
#include "app/http_client.h"
#include "core/log.h"

int main(int argc, char** argv) {
  // The crash-monitor tests start this binary as the monitor copy, as the program starts itself; the test
  // names the report address and the certificate to trust through the environment.
  if (auto socket = halcyra::crash_monitor_socket(std::vector<std::string>(argv, argv + argc))) {
    if (const char* ca = std::getenv("HALCYRA_TEST_CA_FILE")) {
      halcyra::set_test_ca_file(std::filesystem::path(ca));
    }
    const char* dsn = std::getenv("HALCYRA_TEST_CRASH_DSN");
    auto client = halcyra::init_crash_client(dsn != nullptr ? dsn : "", false);
    return halcyra::run_crash_monitor(*socket, client);
  }
  testing::InitGoogleTest(&argc, argv);
  // Tests read log records through a capture; the console stays quiet unless asked for.
  halcyra::log::set_console_enabled(std::getenv("HALCYRA_TEST_LOG") != nullptr);
  return RUN_ALL_TESTS();
}
