/*
 * Turns the configuration's "updater" entry into updater options and links the resulting service
 * to the update commands through the shell's state. updater_options builds the options,
 * register_updater stores a service made from them, and update_command_services returns callbacks
 * that look the service up when they are called. The callbacks may therefore be made before
 * registration, but a call that comes before it gets an error text instead of an updater.
 */
#include "app/updater_setup.h"

#include <cstdlib>

#include "context/build_config.h"
#include "core/log.h"
#include "updater/update_manifest.h"

namespace halcyra {
namespace {

// Test builds only (HALCYRA_UPDATE_TEST_OVERRIDES): an end-to-end test points the program at its own
// server, key and certificate.
[[maybe_unused]] void apply_test_overrides(updater::UpdaterOptions& options) {
  if (const char* endpoint = std::getenv("HALCYRA_TEST_UPDATE_ENDPOINT");
      endpoint != nullptr && *endpoint != 0) {
    // Replaces the whole list, so the configured endpoints are not kept as further choices.
    options.endpoints = {endpoint};
  }
  if (const char* pubkey = std::getenv("HALCYRA_TEST_UPDATE_PUBKEY"); pubkey != nullptr && *pubkey != 0) {
    options.pubkey = pubkey;
  }
  if (const char* ca_file = std::getenv("HALCYRA_TEST_UPDATE_CA_FILE"); ca_file != nullptr && *ca_file != 0) {
    options.ca_file = std::filesystem::path(ca_file);
  }
  log::warn(log::kUpdaterTarget, "This test build takes its update settings from the environment",
            {{"endpoint", options.endpoints.empty() ? std::string() : options.endpoints.front()}});
}

}  // namespace

updater::UpdaterOptions updater_options(const context::ApplicationContext& context, const AppPaths& paths,
                                        const std::filesystem::path& program) {
  updater::UpdaterOptions options;
  // A missing or non-object entry is no error here: endpoints and pubkey just stay empty.
  if (const auto found = context.configuration.extensions.find("updater");
      found != context.configuration.extensions.end() && found->second.is_object()) {
    const auto& settings = found->second;
    if (const auto endpoints = settings.find("endpoints");
        endpoints != settings.end() && endpoints->is_array()) {
      for (const auto& endpoint : *endpoints) {
        if (endpoint.is_string()) {
          options.endpoints.push_back(endpoint.get<std::string>());
        }
      }
    }
    if (const auto pubkey = settings.find("pubkey"); pubkey != settings.end() && pubkey->is_string()) {
      options.pubkey = pubkey->get<std::string>();
    }
  }
  options.current_version = context.package.version;
  options.platform = updater::current_platform_key();
  options.executable = program;
  options.download_root = paths.cache_dir / "updates";
  // Runs after the configuration has been read, so that a value from the environment wins over the
  // configured one.
  if (context::build_config::kUpdateTestOverrides) {
    apply_test_overrides(options);
  }
  return options;
}

void register_updater(Shell& shell, updater::UpdaterOptions options) {
  shell.state().manage(std::make_shared<updater::UpdaterService>(std::move(options)));
}

UpdateCommandServices update_command_services(Shell& shell) {
  UpdateCommandServices services;
  services.current_version = shell.app().version;
  // Holds the shell by reference, so the shell must outlive the returned services.
  services.obtain_updater = [&shell]() -> std::expected<std::shared_ptr<updater::Updater>, std::string> {
    const auto service = shell.state().try_get<updater::UpdaterService>();
    if (!service) {
      return std::unexpected(std::string("the updater is not registered: no update endpoint is configured"));
    }
    return service->obtain();
  };
  services.emit = [&shell](std::string_view event, std::string payload) {
    // A page that is gone or not listening changes nothing for the download.
    (void)shell.emit(event, payload);
  };
  return services;
}

}  // namespace halcyra
