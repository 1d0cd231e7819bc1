/*
 * Checks the configuration and package identity the application starts from, together with the
 * parsers for URLs and update keys and the rule that switches the updater on. The functions that
 * can fail return a value or an error, so the tests establish success before reading the result.
 * For a well-formed update key, a fresh pair comes from libsodium and is wrapped in the two layers
 * of base64 that the parser has to undo.
 */
#include "context/app_configuration.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "context/build_config.h"
#include "context/update_public_key.h"

namespace halcyra::context {
namespace {

TEST(AppConfiguration, DeclaresTheHiddenSettingsWindowAndTheUpdater) {
  auto config = make_app_configuration();
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->identifier, "org.halcyra.Halcyra");
  EXPECT_EQ(config->product_name, "Halcyra");
  EXPECT_EQ(config->version, "1.0.3");
  // The first window is read by index further down, so a wrong count has to stop the test here.
  ASSERT_EQ(config->app.windows.size(), 1u);

  // Only these members differ from a window's defaults.
  DeclaredWindow expected;
  expected.label = "settings";
  expected.url = WindowUrl{WindowUrl::Kind::AppRoute, "/settings"};
  expected.title = "Halcyra Settings";
  expected.width = 1100;
  expected.height = 780;
  expected.center = true;
  expected.visible = false;
  expected.skip_taskbar = true;
  EXPECT_EQ(config->app.windows[0], expected);
  // The comparison above takes this member from the defaults on both sides and would still pass if
  // the default changed, so its value is pinned separately.
  EXPECT_TRUE(config->app.windows[0].create);

  EXPECT_FALSE(config->app.security.content_security_policy);
  EXPECT_TRUE(config->app.global_page_interface);
  EXPECT_EQ(config->build.dev_url.text(), "http://localhost:1420/");
  EXPECT_EQ(config->build.dev_url.port, 1420);
  EXPECT_EQ(config->bundle.icons.front(), "icons/32x32.png");
  EXPECT_FALSE(config->bundle.publisher);
  EXPECT_FALSE(config->bundle.copyright);

  const nlohmann::json& updater = config->extensions.at("updater");
  // Even a single endpoint is held in a list, because is_updater_enabled answers false for a plain
  // string in this place.
  EXPECT_EQ(updater.at("endpoints"), nlohmann::json::array({std::string(build_config::kUpdateEndpoint)}));
  EXPECT_EQ(updater.at("pubkey"), std::string(build_config::kUpdatePublicKey));
  EXPECT_TRUE(std::string(build_config::kUpdateEndpoint).starts_with("https://"));
  EXPECT_TRUE(std::string(build_config::kUpdateEndpoint).ends_with("/updates/latest.json"));
  EXPECT_TRUE(is_updater_enabled(config->extensions));
}

TEST(AppConfiguration, UpdaterNeedsAnEndpointThatIsNotBlank) {
  struct Case {
    std::string_view name;
    ExtensionSettings extensions;
    bool enabled;
  };
  // A wrong shape at any level means disabled and must not throw. Entries that are blank or not
  // text are passed over, and one usable text is enough. The inner braces with two strings stay a
  // JSON array: nlohmann::json makes an object only when every element is itself a pair starting
  // with a string.
  const Case cases[] = {
      {"no updater entry", {}, false},
      {"updater is not an object", {{"updater", "https://example.org"}}, false},
      {"no endpoints", {{"updater", {{"pubkey", "k"}}}}, false},
      {"endpoints not a list", {{"updater", {{"endpoints", "https://example.org"}}}}, false},
      {"empty list", {{"updater", {{"endpoints", nlohmann::json::array()}}}}, false},
      {"only blank texts", {{"updater", {{"endpoints", {"", "  \t\n"}}}}}, false},
      {"no texts", {{"updater", {{"endpoints", {1, nullptr, false}}}}}, false},
      {"one usable among blanks", {{"updater", {{"endpoints", {" ", "https://example.org/u.json"}}}}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_updater_enabled(c.extensions), c.enabled);
  }
}

TEST(AppConfiguration, PackageIdentityCarriesTheParsedVersion) {
  auto package = make_package_identity();
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(package->name, "Halcyra");
  EXPECT_EQ(package->program_name, "halcyra");
  EXPECT_EQ(package->description, "Take regular breaks to protect your health");
  EXPECT_EQ(package->version, *SemVer::parse("1.0.3"));
  EXPECT_LT(package->version, *SemVer::parse("1.0.4"));
  EXPECT_TRUE(package->version.pre_release.empty());
}

TEST(AppConfiguration, UrlParserRejectsWhatIsNotAnAbsoluteUrl) {
  // The port is given explicitly and differs from the usual one for https, so the test shows that
  // it is read from the text. The two refused texts have no scheme and a space in the host.
  auto parsed = parse_url("https://updates.example.org:8443/updates/latest.json");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->scheme, "https");
  EXPECT_EQ(parsed->host, "updates.example.org");
  EXPECT_EQ(parsed->port, 8443);
  EXPECT_EQ(parsed->path, "/updates/latest.json");
  EXPECT_FALSE(parse_url("not a url"));
  EXPECT_FALSE(parse_url("http://exa mple.org/"));
}

// Encodes with the standard alphabet and padding. The length macro counts the terminating NUL, so
// 8 bytes ask for 13 characters, of which 12 remain after the resize.
std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

TEST(UpdatePublicKey, TheConfiguredKeyIsRefused) {
  auto key = parse_update_public_key(build_config::kUpdatePublicKey);
  ASSERT_FALSE(key);
  EXPECT_TRUE(key.error().starts_with("invalid update public key")) << key.error();
}

TEST(UpdatePublicKey, AWellFormedMinisignKeyParses) {
  std::array<unsigned char, 32> public_key{};
  // Needed only because crypto_sign_keypair writes both halves; the test never signs anything.
  std::array<unsigned char, 64> secret_key{};
  crypto_sign_keypair(public_key.data(), secret_key.data());
  // Eight bytes without a NUL among them, so the string keeps its full length. The comment line
  // below shows them in hexadecimal with the last byte first: 0807060504030201.
  const std::string key_id = "\x01\x02\x03\x04\x05\x06\x07\x08";
  // Two bytes of algorithm mark, eight of key id and 32 of key make 42 bytes, which encode to 56
  // characters without padding.
  const std::string key_line = base64("Ed" + key_id + std::string(public_key.begin(), public_key.end()));
  const std::string text = "untrusted comment: minisign public key 0807060504030201\n" + key_line + "\n";

  // The text is encoded a second time as a whole, so the parser first decodes both lines together
  // and then the second line by itself.
  auto key = parse_update_public_key(base64(text));
  ASSERT_TRUE(key) << key.error();
  // The parsed comment no longer has its "untrusted comment: " prefix.
  EXPECT_EQ(key->comment, "minisign public key 0807060504030201");
  EXPECT_EQ(std::string(key->key_id.begin(), key->key_id.end()), key_id);
  EXPECT_TRUE(std::equal(key->key.begin(), key->key.end(), public_key.begin()));

  // Each part of the shape matters.
  EXPECT_FALSE(parse_update_public_key(base64("comment: x\n" + key_line)));
  // The key itself is left out here, so the line decodes to 10 bytes instead of 42.
  EXPECT_FALSE(parse_update_public_key(base64("untrusted comment: x\n" + base64("Ed" + key_id))));
  // The right length with the wrong mark. "RW" is easily confused with "Ed", because the base64
  // form of a line starting with "Ed" begins with the letters RW.
  EXPECT_FALSE(parse_update_public_key(base64(
      "untrusted comment: x\n" + base64("RW" + key_id + std::string(public_key.begin(), public_key.end())))));
  // A comment line with no key line after it.
  EXPECT_FALSE(parse_update_public_key(base64("untrusted comment: x")));
  EXPECT_FALSE(parse_update_public_key("not base64!"));
}

}  // namespace
}  // namespace halcyra::context
