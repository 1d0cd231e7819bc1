#pragma once

// Semantic versions (semver.org 2.0.0): MAJOR.MINOR.PATCH with an optional pre-release after "-" and
// build metadata after "+".

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace halcyra {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, empty for a release
  std::vector<std::string> build;        // dot-separated identifiers, ignored by precedence

  // Parses the whole text; the error says what is wrong.
  static std::expected<SemVer, std::string> parse(std::string_view text);

  std::string to_string() const;

  // Precedence as the standard defines it (build metadata ignored): 1.0.0-alpha < 1.0.0-alpha.1 <
  // 1.0.0-beta < 1.0.0.
  std::strong_ordering compare_precedence(const SemVer& other) const;

  // A total order: precedence first, then build metadata, so that only equal versions compare equal.
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const = default;
};

}  // namespace halcyra
