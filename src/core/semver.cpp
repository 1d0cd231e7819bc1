#include "core/semver.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace halcyra {
namespace {

bool is_numeric(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::expected<std::uint64_t, std::string> parse_number(std::string_view text, std::string_view what) {
  if (!is_numeric(text)) {
    return std::unexpected("invalid " + std::string(what) + " version number: \"" + std::string(text) + "\"");
  }
  if (text.size() > 1 && text[0] == '0') {
    return std::unexpected("leading zero in " + std::string(what) + " version number");
  }
  std::uint64_t value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc{}) {
    return std::unexpected(std::string(what) + " version number is too large");
  }
  return value;
}

std::expected<std::vector<std::string>, std::string> parse_identifiers(std::string_view text,
                                                                       bool pre_release) {
  std::vector<std::string> identifiers;
  const char* what = pre_release ? "pre-release" : "build metadata";
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) {
      return std::unexpected(std::string("empty identifier in ") + what);
    }
    if (!std::all_of(part.begin(), part.end(), is_identifier_char)) {
      return std::unexpected(std::string("invalid character in ") + what);
    }
    if (pre_release && is_numeric(part) && part.size() > 1 && part[0] == '0') {
      return std::unexpected("leading zero in numeric pre-release identifier");
    }
    identifiers.emplace_back(part);
    if (dot == std::string_view::npos) {
      break;
    }
    start = dot + 1;
  }
  return identifiers;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool a_numeric = is_numeric(a);
  bool b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) {
    // Numeric identifiers have no leading zeros, so the longer one is the larger.
    if (a.size() != b.size()) {
      return a.size() <=> b.size();
    }
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric) {
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (auto order = compare_identifier(a[i], b[i]); order != 0) {
      return order;
    }
  }
  return a.size() <=> b.size();
}

}  // namespace

std::expected<SemVer, std::string> SemVer::parse(std::string_view text) {
  if (text.empty()) {
    return std::unexpected("empty version text");
  }
  SemVer version;
  std::string_view core = text;
  if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(core.substr(plus + 1), false);
    if (!build) {
      return std::unexpected(build.error());
    }
    version.build = std::move(*build);
    core = core.substr(0, plus);
  }
  if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    auto pre = parse_identifiers(core.substr(dash + 1), true);
    if (!pre) {
      return std::unexpected(pre.error());
    }
    version.pre_release = std::move(*pre);
    core = core.substr(0, dash);
  }
  std::size_t first = core.find('.');
  std::size_t second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos ||
      core.find('.', second + 1) != std::string_view::npos) {
    return std::unexpected("expected MAJOR.MINOR.PATCH, found \"" + std::string(text) + "\"");
  }
  auto major = parse_number(core.substr(0, first), "major");
  auto minor = parse_number(core.substr(first + 1, second - first - 1), "minor");
  auto patch = parse_number(core.substr(second + 1), "patch");
  for (const auto* part : {&major, &minor, &patch}) {
    if (!*part) {
      return std::unexpected(part->error());
    }
  }
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  auto join = [&](char lead, const std::vector<std::string>& parts) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
      text += i == 0 ? lead : '.';
      text += parts[i];
    }
  };
  join('-', pre_release);
  join('+', build);
  return text;
}

std::strong_ordering SemVer::compare_precedence(const SemVer& other) const {
  if (auto order = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch);
      order != 0) {
    return order;
  }
  // A pre-release comes before the release itself.
  if (pre_release.empty() != other.pre_release.empty()) {
    return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  return compare_identifiers(pre_release, other.pre_release);
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto order = compare_precedence(other); order != 0) {
    return order;
  }
  return compare_identifiers(build, other.build);
}

}  // namespace halcyra
