/*
 * Checks the queue that carries closures from other threads to the main thread, and the blocking
 * call that brings a closure's result back. A post from the test's own thread runs inline, while a
 * post from a worker waits until run_pending is called. Results and failures both travel as
 * std::expected, with separate texts for a closure that could not be queued and one whose result
 * was lost. A worker that waits for a result needs the test thread to keep running the queue or to
 * close it.
 */
#include "shell/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "core/log.h"

namespace halcyra {
namespace {

// The test's own thread plays the main thread; a waker counts the wake-ups the main loop would get.
class MainThreadTest : public testing::Test {
 protected:
  MainThreadTest() {
    main.set_waker([this] { ++wakeups; });
  }

  // Runs the queue on this (the main) thread until `done` is ready.
  template <typename T>
  T drive(std::future<T>& done) {
    // Waiting and running the queue take turns because the worker is blocked until its closure has
    // run here; a plain get() would leave both threads waiting for each other.
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      main.run_pending();
    }
    return done.get();
  }

  MainThread main;
  // Atomic because a worker's post raises it while the test thread may be polling it.
  std::atomic<int> wakeups = 0;
};

TEST_F(MainThreadTest, TasksFromAnotherThreadRunInPostedOrderOnTheMainThread) {
  std::vector<int> order;
  std::vector<std::thread::id> ran_on;
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i) {
      // The index is captured by value since the tasks run after the loop has ended. The vectors
      // need no lock: the worker only captures references, and the pushes happen later on the test
      // thread.
      ASSERT_TRUE(main.post([&, i] {
        order.push_back(i);
        ran_on.push_back(std::this_thread::get_id());
      }));
    }
  });
  // Joining first makes sure all five posts are queued before the counts are checked.
  worker.join();
  EXPECT_TRUE(order.empty()) << "nothing runs before the main loop turns";
  EXPECT_EQ(wakeups, 1) << "one wake-up for a queue that went from empty to busy";
  EXPECT_EQ(main.run_pending(), 5u);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  for (auto id : ran_on) {
    EXPECT_EQ(id, std::this_thread::get_id());
  }
}

TEST_F(MainThreadTest, APostFromTheMainThreadRunsBeforePostReturns) {
  bool ran = false;
  ASSERT_TRUE(main.post([&] { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_EQ(wakeups, 0);
}

TEST_F(MainThreadTest, ResultComesBackToAWaitingWorker) {
  std::promise<std::expected<int, std::string>> promise;
  auto done = promise.get_future();
  std::thread::id closure_thread;
  // Declared after the promise and the locals it refers to, so that it is destroyed, and thereby
  // joined, before they are.
  std::jthread worker([&] {
    promise.set_value(run_on_main_thread_with_result(main, [&]() -> std::expected<int, std::string> {
      closure_thread = std::this_thread::get_id();
      return 42;
    }));
  });
  auto result = drive(done);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, 42);
  EXPECT_EQ(closure_thread, std::this_thread::get_id());
}

TEST_F(MainThreadTest, CalledOnTheMainThreadItRunsAtOnceWithoutWaiting) {
  // Queueing here and then waiting would never end, since the waiting thread is the one that
  // empties the queue.
  auto result = run_on_main_thread_with_result(
      main, []() -> std::expected<std::string, std::string> { return "here"; });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, "here");
}

TEST_F(MainThreadTest, TheClosuresOwnErrorComesBackUnchanged) {
  std::promise<std::expected<void, std::string>> promise;
  auto done = promise.get_future();
  std::jthread worker([&] {
    promise.set_value(run_on_main_thread_with_result(
        main, []() -> std::expected<void, std::string> { return std::unexpected("Panel not built"); }));
  });
  auto result = drive(done);
  ASSERT_FALSE(result.has_value());
  // The closure's text arrives without the prefix that dispatch and receive failures carry.
  EXPECT_EQ(result.error(), "Panel not built");
}

TEST_F(MainThreadTest, AfterTheLoopEndedTheClosureIsNotDispatched) {
  // Closing before the worker starts makes the post itself fail; the reason given here ends up
  // after the prefix in the error text.
  main.close("the event loop is no longer running");
  bool ran = false;
  std::expected<int, std::string> result;
  std::jthread worker([&] {
    result = run_on_main_thread_with_result(main, [&]() -> std::expected<int, std::string> {
      ran = true;
      return 1;
    });
  });
  worker.join();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Failed to dispatch to main thread: the event loop is no longer running");
  EXPECT_FALSE(ran);
  EXPECT_FALSE(main.post([] {}).has_value()) << "the main thread itself cannot post either";
}

TEST_F(MainThreadTest, ATaskDroppedWithoutRunningWakesItsCaller) {
  std::promise<std::expected<int, std::string>> promise;
  auto done = promise.get_future();
  std::jthread worker([&] {
    promise.set_value(
        run_on_main_thread_with_result(main, []() -> std::expected<int, std::string> { return 1; }));
  });
  // Wait until the worker's task is queued, then end the loop without running it.
  while (wakeups == 0) {
    std::this_thread::yield();
  }
  // Closing discards the queued task, and with it the sending end of its result, so the waiting
  // worker gets an error instead of blocking for good.
  main.close("the event loop is no longer running");
  auto result = done.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Failed to receive main thread result: receiving on a closed channel");
}

TEST_F(MainThreadTest, AThrowingTaskIsLoggedAndTheQueueGoesOn) {
  log::Capture capture;
  bool later_ran = false;
  std::thread worker([&] {
    ASSERT_TRUE(main.post([] { throw std::runtime_error("boom"); }));
    ASSERT_TRUE(main.post([&] { later_ran = true; }));
  });
  worker.join();
  // The throwing task counts as run, and the exception stops neither the loop nor the task behind
  // it.
  EXPECT_EQ(main.run_pending(), 2u);
  EXPECT_TRUE(later_ran);
  ASSERT_EQ(capture.find("A main-thread task failed with an exception").size(), 1u);
}

TEST_F(MainThreadTest, AClosureThatThrowsReportsALostResult) {
  // This closure runs inline, yet its exception does not reach the caller: no result was
  // delivered, so the error is the same as for a dropped task.
  auto result = run_on_main_thread_with_result(
      main, []() -> std::expected<int, std::string> { throw std::runtime_error("broken closure"); });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Failed to receive main thread result: receiving on a closed channel");
}

}  // namespace
}  // namespace halcyra
