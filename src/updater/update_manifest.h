#pragma once

// The update information published at the update endpoint, a JSON object of our own:
//
//   {
//     "version": "1.0.4",                       semantic version of the release (required)
//     "notes": "What changed",                  release notes, plain text (optional)
//     "date": "2026-12-01T09:00:00Z",           release date, RFC 3339 (optional)
//     "platforms": {                            one entry per build (required)
//       "linux-x86_64": {
//         "url": "https://.../halcyra",         the new executable, https only
//         "signature": "untrusted comment: ..." the whole minisign signature file of that executable
//       }
//     }
//   }
//
// Unknown keys are ignored, so later releases may add some.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/semver.h"

namespace halcyra::updater {

struct PlatformArtifact {
  std::string url;
  std::string signature;
};

struct UpdateManifest {
  SemVer version;
  std::string version_text;  // as published
  std::optional<std::string> notes;
  std::optional<std::string> date;
  std::map<std::string, PlatformArtifact, std::less<>> platforms;
};

// Errors begin "the update information".
[[nodiscard]] std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view text);

// The key of this build's entry in "platforms": "linux-" and the processor ("x86_64", "aarch64", ...).
std::string current_platform_key();

}  // namespace halcyra::updater
