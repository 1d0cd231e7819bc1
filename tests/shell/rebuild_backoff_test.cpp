#include "shell/rebuild_backoff.h"

#include <gtest/gtest.h>

namespace halcyra {
namespace {

using namespace std::chrono_literals;

TEST(RebuildBackoffTest, QuickEndsWaitLongerEachTimeAndASettledProcessIsRebuiltAtOnce) {
  RebuildBackoff backoff;
  RebuildBackoff::Clock::time_point now{};
  // Each step: how long the new process lived before it ended, and the wait expected before the next.
  struct Step {
    std::chrono::milliseconds lived;
    std::chrono::milliseconds wait;
  };
  const Step steps[] = {
      {0ms, 0ms},          // the first end ever: at once
      {200ms, 1000ms},     // ended again right after the rebuild
      {300ms, 2000ms},     //
      {59'000ms, 4000ms},  // still short of a minute
      {100ms, 8000ms},    {100ms, 16'000ms}, {100ms, 32'000ms}, {100ms, 60'000ms},  // capped at a minute
      {100ms, 60'000ms},                                                            //
      {60'000ms, 0ms},  // it lived a minute: an occasional crash is answered at once again
      {10ms, 1000ms},   // and a new run of quick ends starts from the first wait
  };
  bool first = true;
  for (const auto& step : steps) {
    if (!first) {
      now += step.lived;
    }
    first = false;
    const auto wait = backoff.ended(now);
    EXPECT_EQ(wait, step.wait) << "after living " << step.lived.count() << " ms";
    now += wait;
    backoff.rebuilt(now);
  }
}

}  // namespace
}  // namespace halcyra
