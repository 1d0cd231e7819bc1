/*
 * Performs one HTTPS GET with libcurl, streaming the body to a caller's sink. `fetch` sets up a
 * handle and a `Transfer` on its own stack, which the header and body callbacks reach through
 * their user pointer. The callbacks keep the last status line, refuse error answers and oversized
 * bodies, and leave their reason in `Transfer::error`. When the transfer returns, `fetch` turns
 * that reason, the libcurl code or the final status into one result. `fetch_text` is the same path
 * with a sink that appends to a string.
 */
#include "updater/update_fetch.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <mutex>

#include "core/text.h"
#include "net/transfer.h"

namespace halcyra::updater {
namespace {

// libcurl's global set-up must not race with itself, so the first fetch runs it under a once flag
// and concurrent callers wait for it.
void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Borrows everything it points to from the running `fetch`, so it must not outlive that call.
struct Transfer {
  CURL* curl = nullptr;
  const std::string* url = nullptr;
  const FetchOptions* options = nullptr;
  const BodySink* sink = nullptr;
  std::string status_line;
  std::uint64_t received = 0;
  std::optional<std::string> error;  // why the transfer was ended from a callback
};

// Drops the protocol word: "HTTP/1.1 404 Not Found" gives "404 Not Found". Without a space to
// split at, including when no status line was seen, the bare number is used.
std::string status_text(const std::string& status_line, long status) {
  const auto space = status_line.find(' ');
  if (space == std::string::npos) {
    return std::to_string(status);
  }
  return std::string(trim(std::string_view(status_line).substr(space + 1)));
}

// Only exact multiples are shown as MiB: 1048576 gives "1 MiB", while 1500000 stays "1500000
// bytes".
std::string size_text(std::uint64_t bytes) {
  if (bytes % (1024 * 1024) == 0) {
    return fmt::format("{} MiB", bytes / (1024 * 1024));
  }
  return fmt::format("{} bytes", bytes);
}

// libcurl calls this once per header line, without a terminating null, and treats a return value
// other than the full length as a failure.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // Each response of a redirect chain starts with its own status line; the last one is the answer.
  if (line.starts_with("HTTP/")) {
    transfer->status_line = std::string(trim(line));
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  long status = 0;
  // The status is tested before the sink is called, so an error page cannot end up in the caller's
  // data.
  curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    transfer->error =
        fmt::format("`{}` answered {}", *transfer->url, status_text(transfer->status_line, status));
    return CURL_WRITEFUNC_ERROR;
  }
  // Stays -1 when the server declares no length; then only the running count can enforce the cap.
  curl_off_t declared = -1;
  curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
  const std::uint64_t cap = transfer->options->limits.max_bytes;
  // Counted before delivery, so the piece that crosses the cap is not handed on. With a cap of
  // 1048576 and 1040000 received, a 16384-byte piece makes 1056384 and ends the transfer; exactly
  // 1048576 passes.
  transfer->received += length;
  if (transfer->received > cap || (declared >= 0 && static_cast<std::uint64_t>(declared) > cap)) {
    transfer->error = fmt::format("`{}` answered with more than {}", *transfer->url, size_text(cap));
    return CURL_WRITEFUNC_ERROR;
  }
  const std::optional<std::uint64_t> declared_size =
      declared >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(declared)) : std::nullopt;
  if (auto taken = (*transfer->sink)(std::string_view(data, length), declared_size); !taken) {
    transfer->error = taken.error();
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

}  // namespace

std::expected<void, std::string> fetch(const std::string& url, const FetchOptions& options,
                                       const BodySink& sink) {
  // Updates travel encrypted or not at all.
  if (!to_lower_ascii(url).starts_with("https://")) {
    return std::unexpected(fmt::format("refused to fetch `{}`: only https addresses are allowed", url));
  }
  global_init_once();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    return std::unexpected(std::string("the HTTP client could not be created"));
  }
  Transfer transfer{curl, &url, &options, &sink, {}, 0, std::nullopt};
  char error[CURL_ERROR_SIZE] = {};
  const auto& limits = options.limits;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  // Redirects need their own restriction, or an https address could lead to a plain http one.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for time-outs, which is unsuitable in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  if (limits.total_timeout.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()));
  }
  // With a stall time of 60 seconds and 1024 bytes per second, a transfer slower than that for a
  // minute is ended. Zero leaves the test off.
  if (limits.stall_time.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_time.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.stall_bytes_per_second);
  }
  // Refuses a too large declared length before any body arrives; `on_body` covers answers that
  // declare none.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  if (options.ca_file) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file->c_str());
  }
  const CURLcode code = net::perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // Comes before the libcurl code, which for a callback's refusal is only a general write error
  // and would hide the real reason.
  if (transfer.error) {
    return std::unexpected(std::move(*transfer.error));
  }
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    return std::unexpected(fmt::format("could not fetch `{}`: {}", url, net::kStoppedText));
  }
  if (code == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(fmt::format("`{}` answered with more than {}", url, size_text(limits.max_bytes)));
  }
  if (code != CURLE_OK) {
    return std::unexpected(
        fmt::format("could not fetch `{}`: {}", url,
                    error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code))));
  }
  // An answer without a body never reached the status test in on_body.
  if (status < 200 || status > 299) {
    return std::unexpected(fmt::format("`{}` answered {}", url, status_text(transfer.status_line, status)));
  }
  return {};
}

std::expected<std::string, std::string> fetch_text(const std::string& url, const FetchOptions& options) {
  std::string body;
  auto fetched = fetch(url, options, [&body](std::string_view piece, std::optional<std::uint64_t>) {
    body.append(piece);
    return std::expected<void, std::string>{};
  });
  // A partly received body is dropped here, so callers get the whole text or an error.
  if (!fetched) {
    return std::unexpected(fetched.error());
  }
  return body;
}

}  // namespace halcyra::updater
