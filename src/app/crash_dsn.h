#pragma once

// The crash-report service's address: a DSN "https://<public key>@<host>[:port][/<path>]/<project>".
// Envelopes go to "https://<host>[:port][/<path>]/api/<project>/envelope/" with the key in the
// "X-Sentry-Auth" header.

#include <expected>
#include <string>
#include <string_view>

namespace halcyra {

struct Dsn {
  std::string text;  // as given, trimmed
  std::string public_key;
  std::string host;  // with ":port" when one was given
  std::string path;  // "" or "/prefix"
  std::string project_id;

  std::string envelope_url() const;
  std::string auth_header(std::string_view client_name) const;
};

// Only https DSNs with a key, a host and a numeric project are valid.
std::expected<Dsn, std::string> parse_dsn(std::string_view text);

}  // namespace halcyra
