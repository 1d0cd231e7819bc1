/*
 * Sends HTTPS POST requests through libcurl and returns the status, its text and the body. Each
 * post creates its own easy handle and an Exchange that the two collect callbacks fill during the
 * transfer. What outlives a request sits in Shared: name lookups, TLS sessions and connections
 * that later posts of the same client can reuse. The test CA file is copied when a client is
 * constructed, so it must be set before that.
 */
#include "app/http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <array>
#include <mutex>

#include "core/text.h"
#include "net/transfer.h"

namespace halcyra {
namespace {

std::mutex g_test_ca_mutex;
std::optional<std::filesystem::path> g_test_ca_file;

// libcurl's global set-up must be finished before other libcurl calls; call_once also makes a
// second thread wait until the first has completed it.
void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Exchange {
  std::string body;
  std::string status_line;
};

// libcurl may deliver the body in many pieces without a terminating zero, so each is appended by
// length. Returning any other count would make libcurl abort the transfer.
size_t collect_body(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  exchange->body.append(data, size * count);
  return size * count;
}

size_t collect_header(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  // The last status line wins (a 100 Continue comes first).
  if (line.starts_with("HTTP/")) {
    exchange->status_line = std::string(trim(line));
  }
  return size * count;
}

// "HTTP/1.1 400 Bad Request" -> "400 Bad Request"; a server that sends no reason gives the code alone.
std::string status_text(const std::string& status_line, long status) {
  // "HTTP/2 200" has no reason and gives "200". With no space at all, as when no status line was
  // collected, the numeric status is used.
  const auto space = status_line.find(' ');
  if (space == std::string::npos) {
    return std::to_string(status);
  }
  return std::string(trim(std::string_view(status_line).substr(space + 1)));
}

}  // namespace

// libcurl keeps a pointer to this object for the lock callbacks, so its address must not change;
// the client therefore holds it through a unique_ptr.
struct HttpClient::Shared {
  CURLSH* share = nullptr;
  // Indexed by libcurl's kind of data, so work on one kind does not wait for another.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  Shared() {
    share = curl_share_init();
    // Without a share handle the client still works: post() then skips the option and each request
    // stands alone.
    if (share == nullptr) {
      return;
    }
    // The plus sign turns the lambda into a plain function pointer, which a variadic call needs.
    // The access kind is ignored, so readers lock exclusively too.
    curl_share_setopt(
        share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
          static_cast<Shared*>(user)->locks[data].lock();
        });
    curl_share_setopt(
        share, CURLSHOPT_UNLOCKFUNC,
        +[](CURL*, curl_lock_data data, void* user) { static_cast<Shared*>(user)->locks[data].unlock(); });
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  }
  ~Shared() {
    // Runs before the mutexes are destroyed, as cleanup may still call the lock functions. No
    // post() may be in progress, because libcurl does not free a share that is in use.
    if (share != nullptr) {
      curl_share_cleanup(share);
    }
  }
};

HttpClient::HttpClient(HttpClientOptions options) : m_options(std::move(options)) {
  global_init_once();
  // A CA file given in the options wins over the test one.
  if (!m_options.ca_file) {
    std::lock_guard lock(g_test_ca_mutex);
    m_options.ca_file = g_test_ca_file;
  }
  m_shared = std::make_unique<Shared>();
}

// Defined here because destroying the unique_ptr needs the complete Shared type.
HttpClient::~HttpClient() = default;

std::expected<HttpResponse, std::string> HttpClient::post(
    const std::string& url, std::string_view body,
    const std::vector<std::pair<std::string, std::string>>& headers, std::stop_token stop) {
  // Telemetry leaves the machine encrypted or not at all.
  if (!to_lower_ascii(url).starts_with("https://")) {
    return std::unexpected(fmt::format("refused to send to `{}`: only https addresses are allowed", url));
  }
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    return std::unexpected(std::string("the HTTP client could not be created"));
  }
  Exchange exchange;
  curl_slist* header_list = nullptr;
  for (const auto& [name, value] : headers) {
    // libcurl copies the string, so the temporary may go away; with no headers the list stays
    // null.
    header_list = curl_slist_append(header_list, (name + ": " + value).c_str());
  }
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  // A redirect comes back as an ordinary response, so the body is not sent on to another address.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl does not copy the body, so the caller's buffer must last until the transfer ends. The
  // length is passed separately because a string_view need not end in a zero.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  // Zero or less leaves libcurl's default, which is no total limit.
  if (m_options.total_timeout.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_options.total_timeout.count()));
  }
  if (m_options.ca_file) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, m_options.ca_file->c_str());
  }
  if (m_shared->share != nullptr) {
    curl_easy_setopt(curl, CURLOPT_SHARE, m_shared->share);
  }
  const CURLcode code = net::perform(curl, std::move(stop));
  long status = 0;
  // The status must be read before the handle is cleaned up, and the header list may be freed only
  // after the transfer.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(header_list);
  curl_easy_cleanup(curl);
  // Tested before the general failure so that a stopped request gets its own fixed text.
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    return std::unexpected(std::string(net::kStoppedText));
  }
  // Only transfer failures count as errors: a 500 answer is returned as a response. libcurl's
  // detailed message is preferred, with the code's general text when the buffer stayed empty.
  if (code != CURLE_OK) {
    return std::unexpected(error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code)));
  }
  return HttpResponse{status, status_text(exchange.status_line, status), std::move(exchange.body)};
}

// Passing none clears the file for clients created later; existing ones keep their copy.
void set_test_ca_file(std::optional<std::filesystem::path> file) {
  std::lock_guard lock(g_test_ca_mutex);
  g_test_ca_file = std::move(file);
}

}  // namespace halcyra
