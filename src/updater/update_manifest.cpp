/*
 * Turns the published JSON text into an `UpdateManifest`, stopping at the first thing that is
 * wrong. `optional_text` reads each string member and keeps absent and wrongly typed apart, and
 * `parse_update_manifest` then decides which absences are errors. `current_platform_key` produces
 * the kind of key under which the parsed `platforms` map is searched.
 */
#include "updater/update_manifest.h"

#include <fmt/format.h>
#include <sys/utsname.h>

#include <nlohmann/json.hpp>

#include "core/json/json.h"

namespace halcyra::updater {
namespace {

std::unexpected<std::string> invalid(std::string_view reason) {
  return std::unexpected("the update information " + std::string(reason));
}

// A member that must be a string when present.
std::expected<std::optional<std::string>, std::string> optional_text(const nlohmann::json& object,
                                                                     std::string_view key,
                                                                     std::string_view where) {
  // Three outcomes: an error for a wrong type, an empty optional for a missing or null member,
  // otherwise the text. `where` ends the message, as in "has a `url` that is not text for
  // `linux-i686`".
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) {
    return std::nullopt;
  }
  if (!found->is_string()) {
    return invalid(fmt::format("has a `{}` that is not text{}", key, where));
  }
  return found->get<std::string>();
}

}  // namespace

std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view text) {
  // With exceptions off, a syntax error comes back as a discarded value, which has to be tested
  // before any other use.
  const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    return invalid("is not JSON");
  }
  if (!document.is_object()) {
    return invalid("is not a JSON object");
  }
  UpdateManifest manifest;
  auto version = optional_text(document, "version", "");
  if (!version) {
    return std::unexpected(version.error());
  }
  if (!*version) {
    return invalid("has no `version`");
  }
  // Parsed before the text is moved into `version_text`; both forms are kept, one for comparing
  // and one exactly as published.
  auto parsed = SemVer::parse(**version);
  if (!parsed) {
    return invalid(fmt::format("has a version that is not a semantic version: {}", parsed.error()));
  }
  manifest.version = std::move(*parsed);
  manifest.version_text = std::move(**version);
  auto notes = optional_text(document, "notes", "");
  if (!notes) {
    return std::unexpected(notes.error());
  }
  manifest.notes = std::move(*notes);
  auto date = optional_text(document, "date", "");
  if (!date) {
    return std::unexpected(date.error());
  }
  manifest.date = std::move(*date);

  const auto platforms = document.find("platforms");
  if (platforms == document.end() || !platforms->is_object()) {
    return invalid("has no `platforms` object");
  }
  // Every entry is checked, not just this build's, so one malformed entry rejects the whole
  // document for all platforms.
  for (const auto& [key, entry] : platforms->items()) {
    const std::string where = fmt::format(" for `{}`", key);
    if (!entry.is_object()) {
      return invalid(fmt::format("has a platform entry that is not an object{}", where));
    }
    auto url = optional_text(entry, "url", where);
    if (!url) {
      return std::unexpected(url.error());
    }
    auto signature = optional_text(entry, "signature", where);
    if (!signature) {
      return std::unexpected(signature.error());
    }
    // A null `url` or `signature` counts as missing here. The contents of the two texts are not
    // examined at this stage.
    if (!*url || !*signature) {
      return invalid(fmt::format("needs a `url` and a `signature`{}", where));
    }
    manifest.platforms.emplace(key, PlatformArtifact{std::move(**url), std::move(**signature)});
  }
  return manifest;
}

std::string current_platform_key() {
  // The processor this build was compiled for, not the kernel's: a 32-bit build on a 64-bit kernel
  // must fetch its own kind.
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#else
  // For other processors the kernel's machine name is the fallback, so "riscv64" gives
  // "linux-riscv64".
  utsname name{};
  if (::uname(&name) != 0) {
    return "linux-unknown";
  }
  return std::string("linux-") + name.machine;
#endif
}

}  // namespace halcyra::updater
