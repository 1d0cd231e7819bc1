#include "net/transfer.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "support/silent_server.h"

namespace halcyra {
namespace {

using namespace std::chrono_literals;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// A request to the server that would wait a minute for its answer.
EasyHandle patient_request(const SilentServer& server) {
  EasyHandle easy(curl_easy_init());
  curl_easy_setopt(easy.get(), CURLOPT_URL, (server.base_url() + "/capture/").c_str());
  curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, 60000L);
  curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
  return easy;
}

// The program's end undone at the end of a test, whatever its checks found.
struct TransfersAllowedAfterwards {
  ~TransfersAllowedAfterwards() { net::allow_transfers_again(); }
};

// Starts the request on a thread of its own and waits until it has reached the server.
std::future<CURLcode> start_against(const SilentServer& server, CURL* easy, std::stop_token stop) {
  auto result = std::async(std::launch::async, [easy, stop] { return net::perform(easy, stop); });
  EXPECT_TRUE(server.wait_for_connection());
  return result;
}

TEST(TransferTest, AStopRequestEndsATransferWaitingForASilentServerAtOnce) {
  struct Case {
    const char* name;
    bool stop_all;  // the program's end instead of the transfer's own token
  };
  for (const Case c : {Case{"own token", false}, Case{"every transfer", true}}) {
    SCOPED_TRACE(c.name);
    TransfersAllowedAfterwards allowed;
    SilentServer server;
    EasyHandle easy = patient_request(server);
    std::stop_source stop;
    auto result = start_against(server, easy.get(), stop.get_token());
    if (c.stop_all) {
      net::stop_all_transfers();
    } else {
      stop.request_stop();
    }

    // Far less than the request's own minute: the wait is woken, not run out.
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), CURLE_ABORTED_BY_CALLBACK);
  }
}

TEST(TransferTest, WhileTransfersAreStoppedNothingIsSentUntilTheyAreAllowedAgain) {
  TransfersAllowedAfterwards allowed;
  SilentServer server;
  EasyHandle easy = patient_request(server);
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_EQ(net::perform(easy.get(), stopped.get_token()), CURLE_ABORTED_BY_CALLBACK);

  net::stop_all_transfers();
  EXPECT_EQ(net::perform(easy.get()), CURLE_ABORTED_BY_CALLBACK);
  EXPECT_FALSE(server.wait_for_connection(0ms));

  // A relaunch that failed: this copy sends again.
  net::allow_transfers_again();
  std::stop_source stop;
  auto result = start_against(server, easy.get(), stop.get_token());
  stop.request_stop();
  EXPECT_EQ(result.get(), CURLE_ABORTED_BY_CALLBACK);
}

}  // namespace
}  // namespace halcyra
