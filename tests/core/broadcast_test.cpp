#include "core/broadcast.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace halcyra {
namespace {

using Status = Received<int>::Status;

TEST(BroadcastTest, EveryReceiverSeesEveryValueInOrder) {
  Broadcast<int> channel(4);
  auto first = channel.subscribe();
  auto second = channel.subscribe();
  EXPECT_EQ(channel.send(1), 2u);
  EXPECT_EQ(channel.send(2), 2u);
  for (auto* receiver : {&first, &second}) {
    EXPECT_EQ(receiver->recv().value, 1);
    EXPECT_EQ(receiver->recv().value, 2);
    EXPECT_EQ(receiver->try_recv().status, Status::Empty);
  }
}

TEST(BroadcastTest, ASlowReceiverIsToldHowManyValuesItMissed) {
  Broadcast<int> channel(3);
  auto receiver = channel.subscribe();
  for (int i = 1; i <= 7; ++i) {
    channel.send(i);  // never waits, even though nobody reads
  }
  auto lagged = receiver.recv();
  EXPECT_EQ(lagged.status, Status::Lagged);
  EXPECT_EQ(lagged.missed, 4u);
  // It goes on from the oldest value still held.
  EXPECT_EQ(receiver.recv().value, 5);
  EXPECT_EQ(receiver.recv().value, 6);
  EXPECT_EQ(receiver.recv().value, 7);
}

TEST(BroadcastTest, ValuesSentBeforeSubscribingOrWithoutReceiversAreNotSeen) {
  Broadcast<int> channel(4);
  EXPECT_EQ(channel.send(1), 0u);
  auto receiver = channel.subscribe();
  channel.send(2);
  EXPECT_EQ(receiver.recv().value, 2);
}

TEST(BroadcastTest, ClosingDrainsThenEndsReceivers) {
  Broadcast<int> channel(4);
  auto receiver = channel.subscribe();
  channel.send(1);
  channel.close();
  EXPECT_EQ(channel.send(2), 0u);
  EXPECT_EQ(receiver.recv().value, 1);
  EXPECT_EQ(receiver.recv().status, Status::Closed);
}

TEST(BroadcastTest, WaitingReceiverWakesForAValueAndForAStop) {
  Broadcast<int> channel(4);
  auto receiver = channel.subscribe();
  std::jthread sender([&] { channel.send(42); });
  EXPECT_EQ(receiver.recv().value, 42);

  std::stop_source stop;
  std::jthread stopper([&] { stop.request_stop(); });
  EXPECT_EQ(receiver.recv(stop.get_token()).status, Status::Stopped);
}

TEST(BroadcastTest, DroppedReceiverNoLongerCounts) {
  Broadcast<int> channel(2);
  {
    auto receiver = channel.subscribe();
    EXPECT_EQ(channel.receiver_count(), 1u);
  }
  EXPECT_EQ(channel.receiver_count(), 0u);
}

TEST(BroadcastTest, ReceiversEndOnceTheLastSenderIsGone) {
  auto channel = std::make_unique<Broadcast<int>>(4);
  auto copy = std::make_unique<Broadcast<int>>(*channel);
  auto receiver = channel->subscribe();
  channel->send(1);
  channel.reset();
  // Another sender still holds the channel open.
  EXPECT_EQ(receiver.recv().value, 1);
  EXPECT_EQ(receiver.try_recv().status, Status::Empty);
  copy->send(2);

  // A receiver already waiting is woken by the last sender going, after it has drained what is left.
  std::promise<std::pair<Status, Status>> seen;
  auto statuses = seen.get_future();
  std::stop_source give_up;
  std::jthread waiter([&] {
    Status first = receiver.recv(give_up.get_token()).status;
    Status second = receiver.recv(give_up.get_token()).status;
    seen.set_value({first, second});
  });
  copy.reset();
  if (statuses.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    give_up.request_stop();
  }
  EXPECT_EQ(statuses.get(), std::make_pair(Status::Value, Status::Closed));
}

// The receiver that outlives its channel holds the last reference to the shared state; letting go of it
// (by assignment or at its end) must not touch the state after it was freed. Sanitizer builds catch that.
TEST(BroadcastTest, AReceiverMayOutliveItsChannel) {
  Broadcast<int>::Receiver kept;
  {
    Broadcast<int> channel(2);
    kept = channel.subscribe();
    channel.send(7);
  }
  EXPECT_EQ(kept.recv().value, 7);
  EXPECT_EQ(kept.recv().status, Status::Closed);
  kept = Broadcast<int>::Receiver();

  std::optional<Broadcast<int>::Receiver> ended;
  {
    Broadcast<int> channel(2);
    ended.emplace(channel.subscribe());
  }
  ended.reset();  // the destructor's way of letting go
}

}  // namespace
}  // namespace halcyra
