// The pages' way to the native crash-report client, registered on a real window shell.

#include <algorithm>

#include "app/crash_bridge.h"
#include "display/shell/shell_fixture.h"

namespace halcyra::testing_shell {
namespace {

using CrashBridgeDisplayTest = ShellDisplayTest;

TEST_F(CrashBridgeDisplayTest, RegisteringTheBridgeAddsItsTwoCommandsAndSaysSo) {
  CrashClientOptions options;
  // Nothing is sent: the client has no session, and the test reports nothing.
  options.dsn = *parse_dsn("https://pubkey@127.0.0.1:9/42");
  options.session = false;
  auto client = CrashClient::start(options);
  log::Capture logs;

  register_crash_report_bridge(*shell, client);

  const auto names = shell->plugin_command_names();
  for (const char* name : {"plugin:telemetry|envelope", "plugin:telemetry|breadcrumb"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
  }
  const auto records = logs.find("Crash-report bridge plugin registered");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, log::Level::Info);
  EXPECT_EQ(records[0].target, "halcyra_lib");
  client->close();
}

}  // namespace
}  // namespace halcyra::testing_shell
