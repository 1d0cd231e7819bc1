#pragma once

// The program's own updater. A check fetches the update information from the configured endpoint
// (update_manifest.h) and offers its release only when it is newer than the running version by
// semantic-version precedence and has a download for this build. Installing downloads that executable
// into a private folder, checks its minisign signature against the configured key, and replaces the
// program's executable with exactly the checked bytes (executable_install.h). It never restarts the
// program. One installation runs at a time: a second one started meanwhile is refused.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/semver.h"
#include "updater/update_fetch.h"

namespace halcyra::updater {

// An offered release.
struct Update {
  std::string version;          // as published
  std::string current_version;  // the running version it was compared with
  std::optional<std::string> date;
  std::optional<std::string> notes;
  std::string download_url;
  std::string signature;  // the minisign signature file's text
};

// The size the server declared for the download, passed with every chunk (none when it declared none).
using ChunkCallback =
    std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> declared_size)>;
// Called once when the download has ended without error, before the check and the installation.
using FinishCallback = std::function<void()>;

class Updater {
 public:
  virtual ~Updater() = default;
  // The release on offer; none when the published version is not newer. The error is a display text.
  virtual std::expected<std::optional<Update>, std::string> check() = 0;
  // Downloads, checks and installs `update`, reporting each chunk and the end of the download.
  virtual std::expected<void, std::string> download_and_install(const Update& update,
                                                                const ChunkCallback& on_chunk,
                                                                const FinishCallback& on_finish) = 0;
};

struct UpdaterLimits {
  FetchLimits check{std::chrono::seconds(10), std::chrono::seconds(30), 1024 * 1024, std::chrono::seconds(0),
                    1};
  // The executable with its embedded pages is ~100 MiB unoptimised; downloads may take long on a slow
  // line but not stall for a minute.
  FetchLimits download{std::chrono::seconds(10), std::chrono::minutes(30), 512ULL * 1024 * 1024,
                       std::chrono::seconds(60), 1024};
};

struct UpdaterOptions {
  std::vector<std::string> endpoints;  // tried in order until one answers
  std::string pubkey;                  // as configured: Base64 of a minisign public-key text
  SemVer current_version;
  std::string platform;                          // the manifest's platform key of this build
  std::filesystem::path executable;              // the file an installation replaces
  std::filesystem::path download_root;           // private folder for downloads
  std::optional<std::filesystem::path> ca_file;  // test seam: trust these authorities instead
  UpdaterLimits limits;
};

// The registered updater: what the program places in the window shell's state when the configuration
// enables it. Each use obtains an updater of its own; they share the one-installation-at-a-time guard.
class UpdaterService {
 public:
  explicit UpdaterService(UpdaterOptions options);

  // Fails when no configured endpoint is usable.
  std::expected<std::shared_ptr<Updater>, std::string> obtain() const;

  const UpdaterOptions& options() const { return m_options; }

 private:
  UpdaterOptions m_options;
  std::shared_ptr<std::atomic<bool>> m_installing;
};

}  // namespace halcyra::updater
