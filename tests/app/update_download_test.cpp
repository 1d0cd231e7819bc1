// The install command over a real signed download, from the updater tests' local HTTPS server.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/update_commands.h"
#include "core/json/json.h"
#include "updater/updater_fixture.h"

namespace halcyra::updater {
namespace {

// The install command over a real download: "started" first, then one "downloading" per chunk with the
// count growing to the whole size, then "installing"; the answer names the version.
TEST_F(UpdaterTest, TheInstallCommandReportsARealDownloadInOrder) {
  publish("1.0.4");
  const UpdaterService service(options());
  std::vector<nlohmann::json> events;
  UpdateCommandServices services;
  services.current_version = "1.0.3";
  services.obtain_updater = [&] { return service.obtain(); };
  services.emit = [&](std::string_view event, std::string payload) {
    EXPECT_EQ(event, "update-progress");
    events.push_back(nlohmann::json::parse(payload));
  };
  const auto result = download_and_install_update_with_logging(services);
  EXPECT_EQ(
      json::to_text(result),
      R"({"success":true,"message":"Update to version 1.0.4 installed successfully","needsRestart":true})");
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), nlohmann::json::parse(R"({"status":"started","downloadedBytes":0,"totalBytes":)" +
                                                  std::to_string(m_new.size()) + R"(,"percentage":null})"));
  EXPECT_EQ(events.back(),
            nlohmann::json::parse(
                R"({"status":"installing","downloadedBytes":0,"totalBytes":null,"percentage":100.0})"));
  std::uint64_t previous = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    const auto& event = events[i];
    EXPECT_EQ(event["status"], "downloading");
    EXPECT_GT(event["downloadedBytes"].get<std::uint64_t>(), previous);
    previous = event["downloadedBytes"].get<std::uint64_t>();
    EXPECT_DOUBLE_EQ(event["percentage"].get<double>(), 100.0 * static_cast<double>(previous) / m_new.size());
  }
  EXPECT_EQ(previous, m_new.size());
  EXPECT_EQ(read(program()), m_new);
}

}  // namespace
}  // namespace halcyra::updater
