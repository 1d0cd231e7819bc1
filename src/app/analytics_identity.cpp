/*
 * Derives the usage id in a chain: the first usable identifier file, or else a digest of host and
 * user, is put behind a fixed prefix and hashed with SHA-256. The reader and the fallback take
 * their inputs as parameters, while get_machine_id supplies the real files, host name and
 * environment. The finished id is kept for the life of the process, so a changed file or host name
 * shows only after a restart.
 */
#include "app/analytics_identity.h"

#include <fmt/format.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/log.h"
#include "core/text.h"
#include "i18n/utf8_lossy.h"

namespace halcyra {
namespace {

constexpr std::string_view kLog = "halcyra_lib::analytics";

const std::filesystem::path kMachineIdFiles[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};

std::optional<std::string> host_name() {
  // The last byte is withheld from gethostname and stays zero, so the name ends properly even if
  // the call cuts it short without a terminator.
  std::array<char, HOST_NAME_MAX + 1> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) {
    return std::nullopt;
  }
  return std::string(name.data());
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return to_hex(digest);
}

std::expected<std::string, std::string> read_machine_id(std::span<const std::filesystem::path> files) {
  std::string reasons;
  for (const auto& file : files) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    const std::string contents = text.str();
    // A file that opens but is empty leaves `stream` without a failure, because copying nothing
    // marks `text` instead. It falls through to the blank check and is reported as holding no
    // identifier.
    if (stream.fail() && contents.empty()) {
      reasons += fmt::format("{}{} cannot be read", reasons.empty() ? "" : "; ", file.string());
      continue;
    }
    if (is_blank(contents) || !is_valid_utf8(contents)) {
      reasons += fmt::format("{}{} holds no identifier", reasons.empty() ? "" : "; ", file.string());
      continue;
    }
    return std::string(trim(contents));
  }
  // Each pass either returns or adds a reason, so `reasons` is empty here only when `files` was.
  return std::unexpected(reasons.empty() ? std::string("no machine identifier file") : reasons);
}

std::string fallback_machine_id(std::optional<std::string_view> host, const char* user,
                                const char* username) {
  const std::string host_text = host ? decode_utf8_lossy(*host) : std::string("unknown");
  std::string user_text = "user";
  if (user != nullptr && is_valid_utf8(user)) {
    user_text = user;
  } else if (username != nullptr && is_valid_utf8(username)) {
    user_text = username;
  }
  // With no host and USER set to "kiosk", the digest is taken over "unknown-kiosk".
  return sha256_hex(host_text + "-" + user_text);
}

std::string get_machine_id() {
  auto id = read_machine_id(kMachineIdFiles);
  if (id) {
    return *id;
  }
  log::error(kLog, "Failed to get machine ID, using fallback", {{"error", id.error()}});
  const auto host = host_name();
  return fallback_machine_id(host ? std::optional<std::string_view>(*host) : std::nullopt,
                             std::getenv("USER"), std::getenv("USERNAME"));
}

std::string analytics_id_prefix() {
  // Built from pieces at run time, so the prefix is no single string of the executable.
  std::string prefix = "halcyra";
  prefix += ':';
  prefix += "usage";
  prefix += ':';
  prefix += "anon-v1";
  return prefix;
}

std::string analytics_id_for(std::string_view machine_id) {
  return sha256_hex(analytics_id_prefix() + std::string(machine_id));
}

std::string get_analytics_distinct_id() {
  // Through this path the fallback's error is logged at most once, since the initialiser does not
  // run again after it succeeds.
  static const std::string id = analytics_id_for(get_machine_id());
  return id;
}

}  // namespace halcyra
