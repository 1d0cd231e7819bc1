/*
 * Splits a DSN into key, host, path prefix and project, and builds the envelope address and the
 * authorisation header from them. Both are put together without escaping, so parse_dsn checks the
 * characters of each part before it returns a Dsn.
 */
#include "app/crash_dsn.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/text.h"

namespace halcyra {

std::string Dsn::envelope_url() const {
  return fmt::format("https://{}{}/api/{}/envelope/", host, path, project_id);
}

std::string Dsn::auth_header(std::string_view client_name) const {
  return fmt::format("Sentry sentry_version=7, sentry_client={}, sentry_key={}", client_name, public_key);
}

std::expected<Dsn, std::string> parse_dsn(std::string_view raw) {
  const std::string_view text = trim(raw);
  constexpr std::string_view kScheme = "https://";
  // Lower-casing serves only this comparison, so the scheme may be in any case while the other
  // parts keep theirs.
  if (!to_lower_ascii(text).starts_with(kScheme)) {
    return std::unexpected(std::string("the DSN is not an https address"));
  }
  std::string_view rest = text.substr(kScheme.size());
  const auto at = rest.find('@');
  if (at == std::string_view::npos || at == 0) {
    return std::unexpected(std::string("the DSN has no public key"));
  }
  Dsn dsn;
  dsn.text = std::string(text);
  std::string_view key = rest.substr(0, at);
  // A secret after the key (an old DSN form) is not ours to send.
  dsn.public_key = std::string(key.substr(0, key.find(':')));
  rest = rest.substr(at + 1);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos || slash == 0) {
    return std::unexpected(std::string("the DSN has no host or project"));
  }
  dsn.host = std::string(rest.substr(0, slash));
  // Slashes at the end are dropped and the last segment is the project: "/pre/42/" gives path
  // "/pre" and project "42", and "/42" gives an empty path. Slashes alone leave the project empty,
  // which is refused below.
  std::string_view path = rest.substr(slash);
  while (path.ends_with('/')) {
    path.remove_suffix(1);
  }
  const auto last = path.rfind('/');
  dsn.project_id = std::string(path.substr(last + 1));
  dsn.path = std::string(path.substr(0, last));
  const auto is_safe = [](std::string_view part, std::string_view extra) {
    return std::all_of(part.begin(), part.end(), [&](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             extra.find(c) != std::string_view::npos;
    });
  };
  // The project may hold letters as well as digits. A second "@", a query, a space or a line break
  // fails in any part.
  if (dsn.project_id.empty() || !is_safe(dsn.project_id, "") || !is_safe(dsn.public_key, "-_") ||
      !is_safe(dsn.host, ".-:[]") || !is_safe(dsn.path, "/-_.")) {
    return std::unexpected(std::string("the DSN is malformed"));
  }
  return dsn;
}

}  // namespace halcyra
