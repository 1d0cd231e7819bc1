#pragma once

// The anonymous identity of usage events: a digest of an application-specific prefix and the machine's
// identifier, so the id is stable for one machine but is not the plain digest of its identifier.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halcyra {

// The first readable, non-blank identifier of these files ("/etc/machine-id", then
// "/var/lib/dbus/machine-id"), trimmed; the error names why none could be used.
std::expected<std::string, std::string> read_machine_id(std::span<const std::filesystem::path> files);

// The fallback identifier: the SHA-256 hex digest of "<host>-<user>", where the host is "unknown" when
// absent (invalid UTF-8 replaced by U+FFFD) and the user is USER, else USERNAME, else "user" (a variable
// that is set but empty counts as set; one that is not valid text does not).
std::string fallback_machine_id(std::optional<std::string_view> host, const char* user, const char* username);

// The machine's identifier; when none can be read, logs "Failed to get machine ID, using fallback" (field
// `error`) and answers the fallback. Never fails.
std::string get_machine_id();

// The 21-character prefix mixed into the id, put together from pieces of the program's own.
std::string analytics_id_prefix();
// 64 lower-case hex digits: SHA-256 over the prefix followed directly by the machine identifier.
std::string analytics_id_for(std::string_view machine_id);
// The process's id, computed on first use (once, whichever threads ask) and copied afterwards.
std::string get_analytics_distinct_id();

// Lower-case hex SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);

}  // namespace halcyra
