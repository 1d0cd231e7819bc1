/*
 * Gives each test a folder with a program to replace, an HTTPS server and a signer whose public
 * key goes into the updater's options. A test calls publish() to put a manifest and its download
 * on the server, then install() to check and install, with the callbacks' calls kept in a
 * Recorded. publish() has to come first, since the constructor registers no responses.
 * expect_untouched() compares the disk with the bytes the constructor read before the test began.
 */
#pragma once

// The updater tests' fixture: a program to replace and a local HTTPS server that publishes a signed new one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_io.h"
#include "support/https_test_server.h"
#include "support/temp_dir.h"
#include "updater/test_signer.h"
#include "updater/update_manifest.h"
#include "updater/updater.h"

namespace halcyra::updater {

// The old program is a copy of `false` in a prefix of the test's own, the new one `true`: after an
// installation the same path runs the new program.
class UpdaterTest : public ::testing::Test {
 protected:
  static constexpr std::string_view kManifestPath = "/updates/latest.json";
  static constexpr std::string_view kArtifactPath = "/download/halcyra";

  // A file that cannot be read gives an empty string, so a vanished program shows up as a mismatch
  // in the comparisons.
  static std::string read(const std::filesystem::path& path) {
    auto bytes = read_file(path);
    return bytes ? *bytes : std::string();
  }

  // Sorted because a directory iterator gives its entries in no particular order. Subfolders are
  // named but not entered.
  static std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  struct Recorded {
    std::vector<std::size_t> chunks;
    std::vector<std::optional<std::uint64_t>> declared;
    int finished = 0;
    // Taken when the finish callback runs. If it still equals chunks.size() after the
    // installation, no chunk came later.
    std::size_t chunks_before_finish = 0;
  };

  UpdaterTest() : m_server(m_dir.path()) {
    std::filesystem::create_directories(bin());
    std::filesystem::copy_file("/bin/false", program());
    m_old = read(program());
    m_new = read("/bin/true");
  }

  std::filesystem::path bin() const { return m_dir.path() / "prefix" / "bin"; }
  std::filesystem::path program() const { return bin() / "halcyra"; }
  std::filesystem::path download_root() const { return m_dir.path() / "cache" / "updates"; }
  std::string url(std::string_view path) const { return m_server.base_url() + std::string(path); }

  // The running version is 1.0.3, one patch below the 1.0.4 that TestSigner signs for by default.
  // A test changes single fields of the returned copy to set up its case.
  UpdaterOptions options() const {
    UpdaterOptions options;
    options.endpoints = {url(kManifestPath)};
    options.pubkey = m_signer.configured_public_key();
    options.current_version = *SemVer::parse("1.0.3");
    options.platform = current_platform_key();
    options.executable = program();
    options.download_root = download_root();
    options.ca_file = m_server.certificate_file();
    return options;
  }

  // A refusal by obtain() is recorded as a test failure and gives null. Tests that expect a
  // refusal call UpdaterService themselves.
  std::shared_ptr<Updater> updater(const UpdaterOptions& given) {
    auto made = UpdaterService(given).obtain();
    EXPECT_TRUE(made.has_value()) << made.error();
    return made ? *made : nullptr;
  }
  std::shared_ptr<Updater> updater() { return updater(options()); }

  nlohmann::json manifest(std::string_view version, const std::string& signature) const {
    return {
        {"version", version},
        {"notes", "Calmer reminders"},
        {"date", "2026-12-01T09:00:00Z"},
        {"platforms", {{current_platform_key(), {{"url", url(kArtifactPath)}, {"signature", signature}}}}}};
  }

  // Publishes `version` with the new program as its download, signed as given (by default correctly).
  void publish(std::string_view version, std::optional<std::string> signature = std::nullopt) {
    m_server.respond_at(std::string(kManifestPath),
                        {"200 OK", manifest(version, signature.value_or(m_signer.sign(m_new))).dump()});
    m_server.respond_at(std::string(kArtifactPath), {"200 OK", m_new});
  }

  // Check and installation use two separate updaters, so what the second needs has to travel in
  // the offered Update. A failed check and an offer of nothing both end here with an error, before
  // any download.
  std::expected<void, std::string> install(Recorded& recorded) {
    auto offered = updater()->check();
    if (!offered || !*offered) {
      return std::unexpected(offered ? std::string("no update offered") : offered.error());
    }
    return updater()->download_and_install(
        **offered,
        [&](std::size_t length, std::optional<std::uint64_t> declared) {
          recorded.chunks.push_back(length);
          recorded.declared.push_back(declared);
        },
        [&] {
          ++recorded.finished;
          recorded.chunks_before_finish = recorded.chunks.size();
        });
  }

  // Nothing replaced, nothing left beside the program, no download left behind.
  void expect_untouched() {
    EXPECT_EQ(read(program()), m_old);
    EXPECT_EQ(names_in(bin()), std::vector<std::string>{"halcyra"});
    if (std::filesystem::exists(download_root())) {
      EXPECT_TRUE(names_in(download_root()).empty());
    }
  }

  // The order matters: m_server is built from m_dir's path, so m_dir must be declared before it.
  TempDir m_dir;
  HttpsTestServer m_server;
  TestSigner m_signer;
  std::string m_old;
  std::string m_new;
};

}  // namespace halcyra::updater
