// The owned file descriptor: when it closes and when it hands the descriptor on.
#include "core/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace halcyra {
namespace {

bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

// Both ends of a fresh pipe, each owned by the test until handed over.
std::array<int, 2> open_pipe() {
  std::array<int, 2> ends{-1, -1};
  EXPECT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0);
  return ends;
}

TEST(UniqueFdTest, ClosesWhatItHoldsWhenItGoes) {
  const auto [read_end, write_end] = open_pipe();
  {
    UniqueFd reader(read_end);
    UniqueFd writer(write_end);
    EXPECT_TRUE(reader);
    EXPECT_EQ(reader.get(), read_end);
  }
  EXPECT_FALSE(is_open(read_end));
  EXPECT_FALSE(is_open(write_end));
  UniqueFd none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.get(), -1);
}

TEST(UniqueFdTest, MovingLeavesTheSourceEmptyAndClosesWhatTheTargetHeld) {
  const auto [read_end, write_end] = open_pipe();
  UniqueFd first(read_end);
  UniqueFd moved(std::move(first));
  EXPECT_FALSE(first);  // the moved-from state is what is tested
  EXPECT_EQ(moved.get(), read_end);

  UniqueFd target(write_end);
  target = std::move(moved);
  EXPECT_FALSE(moved);
  EXPECT_EQ(target.get(), read_end);
  EXPECT_FALSE(is_open(write_end));
  EXPECT_TRUE(is_open(read_end));
}

TEST(UniqueFdTest, ReleaseHandsOnWithoutClosingAndResetClosesTheOldOne) {
  const auto [read_end, write_end] = open_pipe();
  UniqueFd owner(read_end);
  EXPECT_EQ(owner.release(), read_end);
  EXPECT_FALSE(owner);
  EXPECT_TRUE(is_open(read_end));

  owner.reset(read_end);
  owner.reset(read_end);  // the same descriptor again stays open
  EXPECT_TRUE(is_open(read_end));
  owner.reset(write_end);
  EXPECT_FALSE(is_open(read_end));
  EXPECT_EQ(owner.get(), write_end);
  owner.reset();
  EXPECT_FALSE(is_open(write_end));
  EXPECT_FALSE(owner);
}

TEST(UniqueFdTest, CloseAnswersTheErrorOfCloseAndEmptiesTheOwner) {
  const auto [read_end, write_end] = open_pipe();
  UniqueFd owner(read_end);
  EXPECT_EQ(owner.close(), 0);
  EXPECT_FALSE(owner);
  EXPECT_FALSE(is_open(read_end));
  EXPECT_EQ(owner.close(), EBADF);
  ::close(write_end);
}

}  // namespace
}  // namespace halcyra
