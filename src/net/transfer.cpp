#include "net/transfer.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace halcyra::net {
namespace {

std::mutex g_all_mutex;
std::stop_source g_all;

std::stop_token all_transfers_token() {
  std::lock_guard lock(g_all_mutex);
  return g_all.get_token();
}

CURLcode code_of(CURLMcode multi_code) {
  return multi_code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
}

// Drives the one transfer of `multi` until it is done or `stopped` is set.
CURLcode drive(CURLM* multi, const std::atomic<bool>& stopped) {
  while (!stopped.load()) {
    int running = 0;
    if (const CURLMcode performed = curl_multi_perform(multi, &running); performed != CURLM_OK) {
      return code_of(performed);
    }
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) {
        return message->data.result;
      }
    }
    if (running == 0) {
      // Not done yet no longer running: libcurl has nothing more to say about it.
      return CURLE_FAILED_INIT;
    }
    // The time-out only bounds the wait when libcurl has no timer of its own; a stop request wakes it.
    if (const CURLMcode polled = curl_multi_poll(multi, nullptr, 0, 1000, nullptr); polled != CURLM_OK) {
      return code_of(polled);
    }
  }
  return CURLE_ABORTED_BY_CALLBACK;
}

}  // namespace

CURLcode perform(CURL* easy, std::stop_token stop) {
  const std::stop_token all = all_transfers_token();
  if (stop.stop_requested() || all.stop_requested()) {
    return CURLE_ABORTED_BY_CALLBACK;
  }
  // Abandoning a transfer must not wait for a name lookup that hangs.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) {
    return CURLE_OUT_OF_MEMORY;
  }
  if (const CURLMcode added = curl_multi_add_handle(multi, easy); added != CURLM_OK) {
    curl_multi_cleanup(multi);
    return code_of(added);
  }
  CURLcode result;
  {
    std::atomic<bool> stopped{false};
    const auto wake = [&stopped, multi] {
      stopped.store(true);
      curl_multi_wakeup(multi);
    };
    // Both callbacks are gone before the multi handle is: a stop request that comes later finds nothing
    // to wake.
    std::stop_callback on_stop(stop, wake);
    std::stop_callback on_all(all, wake);
    result = drive(multi, stopped);
  }
  curl_multi_remove_handle(multi, easy);
  curl_multi_cleanup(multi);
  return result;
}

void stop_all_transfers() {
  std::lock_guard lock(g_all_mutex);
  g_all.request_stop();
}

void allow_transfers_again() {
  std::lock_guard lock(g_all_mutex);
  if (g_all.stop_requested()) {
    g_all = std::stop_source();
  }
}

}  // namespace halcyra::net
