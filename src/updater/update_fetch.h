#pragma once

// The updater's HTTPS requests (libcurl). Only https addresses are fetched, TLS certificates and host
// names are verified, and a redirect is followed only to another https address (at most five). Every
// request has a connect time-out, an overall time-out and a cap on the size of the answer; a download
// is also ended when it stalls. Every request ends at once when the program ends (net/transfer.h).

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace halcyra::updater {

struct FetchLimits {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  std::chrono::milliseconds total_timeout{std::chrono::seconds(30)};
  std::uint64_t max_bytes = 1024 * 1024;
  // Ends the transfer when fewer than `stall_bytes_per_second` arrive for `stall_time`; zero: never.
  std::chrono::seconds stall_time{0};
  long stall_bytes_per_second = 1;
};

struct FetchOptions {
  FetchLimits limits;
  // Test seam: the certificate authorities to trust instead of the system's.
  std::optional<std::filesystem::path> ca_file;
};

// Receives each piece of a successful answer's body as it arrives, with the size the server declared
// ("Content-Length"; none when it is absent). An error ends the transfer with that error.
using BodySink = std::function<std::expected<void, std::string>(std::string_view piece,
                                                                std::optional<std::uint64_t> declared_size)>;

// GETs `url` and streams the body of a 2xx answer into `sink`. An answer with another status ends the
// request with "`url` answered 404 Not Found" before any of its body reaches the sink.
[[nodiscard]] std::expected<void, std::string> fetch(const std::string& url, const FetchOptions& options,
                                                     const BodySink& sink);

// The whole body of a 2xx answer.
[[nodiscard]] std::expected<std::string, std::string> fetch_text(const std::string& url,
                                                                 const FetchOptions& options);

}  // namespace halcyra::updater
