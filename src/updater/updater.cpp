/*
 * Finds a newer release at the configured endpoints and installs it. `UpdaterService::obtain`
 * validates the endpoints and hands out an `HttpsUpdater` with its own copy of the options, while
 * the flag that admits one installation is shared by all of them. `check` asks the endpoints in
 * turn and yields an `Update`, which the caller passes to `download_and_install`. That streams the
 * file to disk, then gives the open descriptor and a `SignatureCheck` to the install step.
 */
#include "updater/updater.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>

#include "context/update_public_key.h"
#include "core/file_io.h"
#include "core/log.h"
#include "core/text.h"
#include "core/unique_fd.h"
#include "updater/executable_install.h"
#include "updater/minisign.h"
#include "updater/update_manifest.h"

namespace halcyra::updater {
namespace {

constexpr std::string_view kLog = log::kUpdaterTarget;

// Keeps the configured order, which is the order of trial, and drops blank entries, so a list of
// blanks counts as no endpoint at all.
std::vector<std::string> usable_endpoints(const std::vector<std::string>& configured) {
  std::vector<std::string> endpoints;
  for (const auto& endpoint : configured) {
    if (!is_blank(endpoint)) {
      endpoints.emplace_back(trim(endpoint));
    }
  }
  return endpoints;
}

// Marks the one installation that may run; released when it goes.
class InstallTurn {
 public:
  // The exchange succeeds only for the caller that turns false into true, so two simultaneous
  // starts cannot both win. The loser keeps `m_held` false, and its destructor therefore leaves
  // the winner's flag alone.
  explicit InstallTurn(std::shared_ptr<std::atomic<bool>> flag) : m_flag(std::move(flag)) {
    bool expected = false;
    m_held = m_flag->compare_exchange_strong(expected, true);
  }
  ~InstallTurn() {
    if (m_held) {
      m_flag->store(false);
    }
  }
  InstallTurn(const InstallTurn&) = delete;
  InstallTurn& operator=(const InstallTurn&) = delete;
  bool held() const { return m_held; }

 private:
  // Shared ownership keeps the flag alive even if the service that created it is gone before the
  // installation ends.
  std::shared_ptr<std::atomic<bool>> m_flag;
  bool m_held = false;
};

class HttpsUpdater final : public Updater {
 public:
  HttpsUpdater(const UpdaterOptions& options, std::vector<std::string> endpoints,
               std::shared_ptr<std::atomic<bool>> installing)
      : m_options(options), m_endpoints(std::move(endpoints)), m_installing(std::move(installing)) {}

  // The first endpoint that answers properly decides, even when its answer is that nothing newer
  // exists; later ones are tried only after an error. If all fail, the last error is returned and
  // the earlier ones appear only in the debug log. `obtain` guarantees at least one endpoint.
  std::expected<std::optional<Update>, std::string> check() override {
    std::string failure;
    for (const auto& endpoint : m_endpoints) {
      auto offered = check_endpoint(endpoint);
      if (offered) {
        return offered;
      }
      log::debug(kLog, "Update endpoint failed", {{"endpoint", endpoint}, {"error", offered.error()}});
      failure = std::move(offered.error());
    }
    return std::unexpected(failure);
  }

  std::expected<void, std::string> download_and_install(const Update& update, const ChunkCallback& on_chunk,
                                                        const FinishCallback& on_finish) override {
    // Held until this function returns, by whichever path, so the turn covers the download as well
    // as the installation.
    InstallTurn turn(m_installing);
    if (!turn.held()) {
      return std::unexpected(std::string("another update is being installed"));
    }
    // A key that cannot be read can verify nothing, so nothing is fetched either.
    auto key = context::parse_update_public_key(m_options.pubkey);
    if (!key) {
      return std::unexpected(key.error());
    }
    auto folder = PrivateFolder::create(m_options.download_root);
    if (!folder) {
      return std::unexpected(folder.error());
    }
    const std::filesystem::path download = folder->path() / "update";
    // O_EXCL and O_NOFOLLOW make this fail rather than reuse a file or link already at that name.
    // It is opened for reading too because the same descriptor, not the path, goes to the install
    // step.
    const int fd = ::open(download.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      return std::unexpected(
          fmt::format("could not create `{}`: {}", download.string(), os_error_text(errno)));
    }
    // Declared after `folder`, so it is destroyed first, before the folder object.
    const UniqueFd closer(fd);

    log::debug(kLog, "Downloading update", {{"version", update.version}, {"url", update.download_url}});
    FetchOptions fetch_options{m_options.limits.download, m_options.ca_file};
    auto fetched = fetch(update.download_url, fetch_options,
                         [&](std::string_view piece, std::optional<std::uint64_t> declared) {
                           std::string_view rest = piece;
                           // A write may take only part of the data: if 4096 of 16384 bytes are
                           // written, the remaining 12288 go round again. An interrupted write is
                           // repeated unchanged.
                           while (!rest.empty()) {
                             const ssize_t written = ::write(fd, rest.data(), rest.size());
                             if (written < 0) {
                               if (errno == EINTR) {
                                 continue;
                               }
                               return std::expected<void, std::string>(std::unexpected(
                                   fmt::format("could not store the download: {}", os_error_text(errno))));
                             }
                             rest.remove_prefix(static_cast<std::size_t>(written));
                           }
                           // Reported after storing, so progress counts only bytes already
                           // written. The length comes from `piece`, since `rest` is empty by now.
                           if (on_chunk) {
                             on_chunk(piece.size(), declared);
                           }
                           return std::expected<void, std::string>{};
                         });
    if (!fetched) {
      return std::unexpected(fetched.error());
    }
    // Signals the end of the download only; the signature is still unchecked, so an error may
    // follow this call.
    if (on_finish) {
      on_finish();
    }
    auto signature = parse_minisign_signature(update.signature);
    if (!signature) {
      return std::unexpected(signature.error());
    }
    // The signature must name the offered version: otherwise a validly signed older build could be
    // offered as a newer one and installed.
    auto installed = install_checked_executable(
        fd, m_options.executable, SignatureCheck(std::move(*signature), std::move(*key), update.version));
    if (!installed) {
      return installed;
    }
    log::debug(kLog, "Update installed",
               {{"version", update.version}, {"path", m_options.executable.string()}});
    return {};
  }

 private:
  // An empty optional means the endpoint answered with nothing newer and ends the search in
  // `check`; an error moves it on to the next endpoint.
  std::expected<std::optional<Update>, std::string> check_endpoint(const std::string& endpoint) {
    log::debug(kLog, "Fetching update information", {{"endpoint", endpoint}});
    auto text = fetch_text(endpoint, FetchOptions{m_options.limits.check, m_options.ca_file});
    if (!text) {
      return std::unexpected(text.error());
    }
    auto manifest = parse_update_manifest(*text);
    if (!manifest) {
      return std::unexpected(manifest.error());
    }
    const std::string current = m_options.current_version.to_string();
    // An equal version counts as not newer. This comes before the platform lookup, so a missing
    // download is an error only when there is a newer release to miss.
    if (manifest->version.compare_precedence(m_options.current_version) <= 0) {
      log::debug(kLog, "The published version is not newer",
                 {{"version", manifest->version_text}, {"current_version", current}});
      return std::nullopt;
    }
    const auto artifact = manifest->platforms.find(m_options.platform);
    if (artifact == manifest->platforms.end()) {
      return std::unexpected(fmt::format("the update information offers version {} but no download for {}",
                                         manifest->version_text, m_options.platform));
    }
    // The version is passed on as published, not re-formatted, because the signed version must
    // match that text exactly.
    return Update{manifest->version_text,    current,
                  std::move(manifest->date), std::move(manifest->notes),
                  artifact->second.url,      artifact->second.signature};
  }

  UpdaterOptions m_options;
  std::vector<std::string> m_endpoints;
  std::shared_ptr<std::atomic<bool>> m_installing;
};

}  // namespace

// The flag is created once per service, so updaters from the same service exclude one another.
UpdaterService::UpdaterService(UpdaterOptions options)
    : m_options(std::move(options)), m_installing(std::make_shared<std::atomic<bool>>(false)) {}

std::expected<std::shared_ptr<Updater>, std::string> UpdaterService::obtain() const {
  auto endpoints = usable_endpoints(m_options.endpoints);
  if (endpoints.empty()) {
    return std::unexpected(std::string("no update endpoint is configured"));
  }
  for (const auto& endpoint : endpoints) {
    if (!to_lower_ascii(endpoint).starts_with("https://")) {
      return std::unexpected(fmt::format("the update endpoint `{}` is not an https address", endpoint));
    }
  }
  return std::make_shared<HttpsUpdater>(m_options, std::move(endpoints), m_installing);
}

}  // namespace halcyra::updater
