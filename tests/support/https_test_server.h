#pragma once

// A small HTTPS server on 127.0.0.1 for telemetry and update tests: a fresh self-signed certificate for
// 127.0.0.1 (written to a file the client under test is told to trust), one thread that answers each
// request with a configured status and body (per path where one is set), and a record of every request
// received.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace halcyra {

struct ReceivedRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// The answer to one path: its status line, body and extra headers, and how its length is told.
struct TestResponse {
  TestResponse() = default;
  TestResponse(std::string status, std::string content,
               std::vector<std::pair<std::string, std::string>> extra_headers = {},
               std::optional<std::size_t> declared = std::nullopt)
      : status_line(std::move(status)),
        body(std::move(content)),
        headers(std::move(extra_headers)),
        declared_length(declared) {}

  std::string status_line = "200 OK";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. {"Location", "..."}
  // The Content-Length sent; more than the body's size cuts the body short (the connection closes).
  std::optional<std::size_t> declared_length;
  // No Content-Length at all: the body ends when the server closes the connection.
  bool close_delimited = false;
};

class HttpsTestServer {
 public:
  // Certificate and key files go into `folder`.
  explicit HttpsTestServer(const std::filesystem::path& folder);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  // "https://127.0.0.1:<port>"
  std::string base_url() const;
  const std::filesystem::path& certificate_file() const { return m_certificate; }

  // The status line after "HTTP/1.1 " and the body of every later answer ("200 OK" by default).
  void respond_with(std::string status_line, std::string body);
  // The answer to requests for `path` (without the query), instead of the one above.
  void respond_at(std::string path, TestResponse response);
  // Accept connections but never answer (for time-outs).
  void stay_silent();

  // Waits (bounded) until `count` requests have arrived; returns what arrived.
  std::vector<ReceivedRequest> wait_for_requests(
      std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  void serve();

  std::filesystem::path m_certificate;
  std::filesystem::path m_key;
  int m_listener = -1;
  int m_port = 0;
  int m_stop_pipe[2] = {-1, -1};
  void* m_ssl_context = nullptr;
  mutable std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::vector<ReceivedRequest> m_requests;
  std::string m_status_line = "200 OK";
  std::string m_body = "{}";
  std::map<std::string, TestResponse> m_routes;
  bool m_silent = false;
  std::thread m_thread;
};

}  // namespace halcyra
