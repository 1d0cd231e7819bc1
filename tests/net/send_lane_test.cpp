#include "net/send_lane.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace halcyra {
namespace {

// Sends that note themselves and, when told to, wait for the network until they are stopped.
struct SendJournal {
  void note(std::string entry) {
    std::lock_guard lock(mutex);
    entries.push_back(std::move(entry));
    changed.notify_all();
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return entries.size() >= count; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> entries;
};

net::SendLane::Send noting(SendJournal& journal, std::string name) {
  return [&journal, name](std::stop_token) { journal.note(name); };
}

// A send to a server that never answers: it ends only when its stop token says so.
net::SendLane::Send hanging(SendJournal& journal) {
  return [&journal](std::stop_token stop) {
    journal.note("hanging started");
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait(lock, stop, [] { return false; });
    journal.note("hanging stopped");
  };
}

TEST(SendLaneTest, SendsRunInOrderOnTheLanesOwnThread) {
  SendJournal journal;
  net::SendLane lane("halcyra-test", 8);
  for (const char* name : {"a", "b", "c"}) {
    ASSERT_TRUE(lane.push(noting(journal, name)));
  }
  ASSERT_TRUE(journal.wait_for(3));
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(SendLaneTest, AFullQueueRefusesAndStoppingEndsTheWaitingSendAndDropsTheRest) {
  SendJournal journal;
  auto lane = std::make_unique<net::SendLane>("halcyra-test", 3);
  ASSERT_TRUE(lane->push(hanging(journal)));
  ASSERT_TRUE(journal.wait_for(1));
  for (const char* name : {"1", "2", "3"}) {
    EXPECT_TRUE(lane->push(noting(journal, name)));
  }
  // The fourth waiting send finds the queue full and is dropped.
  EXPECT_FALSE(lane->push(noting(journal, "4")));
  EXPECT_EQ(lane->queued(), 3u);

  // Destroying the lane is stopping it: it returns once the hanging send has seen its stop.
  lane.reset();
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"hanging started", "hanging stopped"}));

  net::SendLane stopped("halcyra-test", 3);
  stopped.stop();
  EXPECT_FALSE(stopped.push(noting(journal, "late")));
}

}  // namespace
}  // namespace halcyra
