#pragma once

// The one HTTPS client of the telemetry: usage events and crash reports. It speaks https only (a plain
// http address is refused before anything is sent), keeps TLS verification on, follows no redirects and
// shares connections and TLS sessions between requests of any thread. A request ends at once when its
// stop token or the program's end asks it to (net/transfer.h).

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halcyra {

struct HttpResponse {
  long status = 0;
  std::string status_text;  // "400 Bad Request": the code and the server's reason
  std::string body;
};

struct HttpClientOptions {
  // From connecting to the end of the response; zero: no limit.
  std::chrono::milliseconds total_timeout{0};
  // Test seam: the certificate authorities to trust instead of the system's.
  std::optional<std::filesystem::path> ca_file;
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // POSTs the body; the error is the transport's text (no connection, time-out, refused address, TLS,
  // or net::kStoppedText for a stopped request). Any status the server answers is a response.
  std::expected<HttpResponse, std::string> post(
      const std::string& url, std::string_view body,
      const std::vector<std::pair<std::string, std::string>>& headers, std::stop_token stop = {});

 private:
  struct Shared;
  HttpClientOptions m_options;
  std::unique_ptr<Shared> m_shared;
};

// Test seam: a certificate file every client made afterwards trusts instead of the system's authorities
// (empty: the system's again). Only tests call it.
void set_test_ca_file(std::optional<std::filesystem::path> file);

}  // namespace halcyra
