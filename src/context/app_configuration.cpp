/*
 * Supplies the program's built-in configuration and package identity, and parses URLs with
 * libcurl. make_app_configuration fills the settings from constants and stores the updater's part
 * as JSON under "updater", the entry that is_updater_enabled later inspects. The development URL
 * and the package version are parsed when their structures are built, so a bad constant comes back
 * as an error text instead of a half-filled result.
 */
#include "context/app_configuration.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <nlohmann/json.hpp>

#include "context/build_config.h"
#include "core/paths.h"
#include "core/text.h"

namespace halcyra::context {
namespace {

struct UrlHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// libcurl allocates the text it returns, so it is copied and then released with curl_free. Any
// error code, including the one for a part the URL does not have, becomes nullopt.
std::optional<std::string> url_part(CURLU* handle, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(handle, part, &raw, 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::unique_ptr<char, CurlTextDeleter> text(raw);
  return std::string(text.get());
}

}  // namespace

// Rebuilds the URL from the four stored parts; without a port no colon is written.
std::string ParsedUrl::text() const {
  std::string out = scheme + "://" + host;
  if (port) {
    // Appended piece by piece: g++ 12 at -O3 reports a false -Wrestrict for `":" + std::to_string(...)`.
    out += ':';
    out += std::to_string(*port);
  }
  return out + path;
}

std::expected<ParsedUrl, std::string> parse_url(std::string_view text) {
  std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
  if (!handle) {
    return std::unexpected("out of memory");
  }
  // libcurl needs a terminating null character, which a string_view does not promise.
  const std::string owned(text);
  // With flags 0 libcurl does not guess a scheme, so "example.com/" is rejected.
  if (const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), 0); code != CURLUE_OK) {
    return std::unexpected(std::string(curl_url_strerror(code)));
  }
  ParsedUrl url;
  url.scheme = url_part(handle.get(), CURLUPART_SCHEME).value_or("");
  url.host = url_part(handle.get(), CURLUPART_HOST).value_or("");
  if (auto port = url_part(handle.get(), CURLUPART_PORT)) {
    std::uint16_t number = 0;
    const auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), number);
    // The whole text must be a number that fits 16 bits; checking the end pointer rejects trailing
    // characters.
    if (error != std::errc{} || end != port->data() + port->size()) {
      return std::unexpected("invalid port \"" + *port + "\"");
    }
    url.port = number;
  }
  url.path = url_part(handle.get(), CURLUPART_PATH).value_or("/");
  return url;
}

DeclaredWindow settings_window_declaration() {
  DeclaredWindow window;
  window.label = "settings";
  window.url = WindowUrl{WindowUrl::Kind::AppRoute, "/settings"};
  window.title = "Halcyra Settings";
  window.width = 1100;
  window.height = 780;
  window.center = true;
  window.visible = false;
  window.skip_taskbar = true;
  return window;
}

nlohmann::json UpdaterSettings::to_json() const {
  return nlohmann::json{{"endpoints", endpoints}, {"pubkey", pubkey}};
}

UpdaterSettings built_in_updater_settings() {
  // A blank endpoint constant still gives a list of one member, which is_updater_enabled then
  // treats as off.
  return UpdaterSettings{{std::string(build_config::kUpdateEndpoint)},
                         std::string(build_config::kUpdatePublicKey)};
}

bool is_updater_enabled(const ExtensionSettings& extensions) {
  const auto updater = extensions.find("updater");
  if (updater == extensions.end() || !updater->second.is_object()) {
    return false;
  }
  const auto endpoints = updater->second.find("endpoints");
  if (endpoints == updater->second.end() || !endpoints->is_array()) {
    return false;
  }
  for (const auto& endpoint : *endpoints) {
    if (endpoint.is_string() && !is_blank(endpoint.get_ref<const std::string&>())) {
      return true;
    }
  }
  return false;
}

std::expected<AppConfiguration, std::string> make_app_configuration() {
  auto dev_url = parse_url("http://localhost:1420/");
  if (!dev_url) {
    return std::unexpected("the development URL does not parse: " + dev_url.error());
  }

  AppConfiguration config;
  config.product_name.emplace("Halcyra");
  // The same constant that make_package_identity parses, kept here as plain text, so both report
  // one version.
  config.version.emplace(build_config::kVersion);
  config.identifier = std::string(kAppIdentifier);
  config.app.windows.push_back(settings_window_declaration());
  config.build.dev_url = std::move(*dev_url);
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
  config.extensions.emplace("updater", built_in_updater_settings().to_json());
  return config;
}

std::expected<PackageIdentity, std::string> make_package_identity() {
  // Parsed from its own copy of the declared text, which is released once parsed.
  auto version = SemVer::parse(std::string(build_config::kVersion));
  if (!version) {
    return std::unexpected("the package version does not parse: " + version.error());
  }
  // Authors, description and program name are stored as views. They must refer to text that
  // outlives the identity, as these literals do.
  return PackageIdentity{"Halcyra", std::move(*version), "The Halcyra developers",
                         "Take regular breaks to protect your health", "halcyra"};
}

}  // namespace halcyra::context
