/*
 * Checks what the application context holds and how its construction is run. build_context returns
 * a context or an error text; build_context_or_exit runs such a function on a thread of its own
 * and either hands back the context or ends the process with status 101. The failing cases are
 * death tests, so the exit happens in a child process and the test runner goes on.
 */
#include "context/application_context.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace halcyra::context {
namespace {

TEST(ApplicationContext, TwoConstructionsAreEqual) {
  auto first = build_context();
  auto second = build_context();
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(first->configuration, second->configuration);
  EXPECT_EQ(first->package, second->package);
  EXPECT_EQ(first->permissions, second->permissions);
  EXPECT_EQ(first->default_window_icon, second->default_window_icon);
  // Addresses are compared here, not contents: both contexts must refer to the same asset entries
  // and scripts, so building another context does not duplicate them.
  EXPECT_EQ(first->assets.entries().data(), second->assets.entries().data());
  EXPECT_EQ(first->page_interface_scripts.data(), second->page_interface_scripts.data());
}

TEST(ApplicationContext, HoldsTheIconAndTheElevenScriptsInOrder) {
  auto context = build_context();
  ASSERT_TRUE(context);
  EXPECT_FALSE(context->app_icon);
  EXPECT_FALSE(context->tray_icon);
  EXPECT_EQ(context->default_window_icon.width, 32u);
  EXPECT_EQ(context->default_window_icon.height, 32u);
  // 32 by 32 pixels at four bytes each give 4096.
  EXPECT_EQ(context->default_window_icon.rgba.size(), 4096u);

  const auto scripts = context->page_interface_scripts;
  ASSERT_EQ(scripts.size(), 11u);
  EXPECT_NE(scripts[0].find("Object.defineProperty(window, '__HALCYRA_SHELL__'"), std::string_view::npos);
  const char* members[] = {"autostart", "dialog",     "fs",      "globalShortcut", "notification",
                           "opener",    "positioner", "process", "updater",        "windowState"};
  // Script 0 defines the shell object and was checked above, so the loop starts at 1 and script i
  // belongs to members[i - 1]. The order of the names is therefore part of the test.
  for (std::size_t i = 1; i < scripts.size(); ++i) {
    SCOPED_TRACE(members[i - 1]);
    EXPECT_NE(scripts[i].find("defineProperty(shell, '" + std::string(members[i - 1]) + "'"),
              std::string_view::npos);
  }
  for (std::string_view script : scripts) {
    // Handed to C APIs as they lie, so each must end with a NUL right after its text.
    EXPECT_EQ(script.data()[script.size()], '\0');
    EXPECT_EQ(script.find('\0'), std::string_view::npos);
  }
}

TEST(ApplicationContextDeathTest, AFailedConstructionEndsTheProcessWithStatus101) {
  // In this style the child runs the test program afresh instead of continuing from a bare fork,
  // which suits code that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is anchored at both ends, so nothing else may be written to the error stream.
  EXPECT_EXIT(
      build_context_or_exit([]() -> std::expected<ApplicationContext, std::string> {
        return std::unexpected("the version text does not parse");
      }),
      ::testing::ExitedWithCode(101),
      "^halcyra: the generated application context failed during its creation: the version text does not "
      "parse\n$");
  // An exception ends the process just like a returned error. It has to be caught on the
  // constructing thread, since one that leaves a thread's function terminates the program. The
  // line break in its text becomes a space, which keeps the message on one line.
  EXPECT_EXIT(build_context_or_exit([]() -> std::expected<ApplicationContext, std::string> {
                throw std::runtime_error("broken\nconstant");
              }),
              ::testing::ExitedWithCode(101), "failed during its creation: broken constant\n$");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces the sanitizers with these macros, while Clang answers through __has_feature. That
// call sits behind its own defined() check because other compilers could not parse it.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// Leaves the process one more mebibyte of address space than it uses now: no room for a thread's stack.
void leave_no_room_for_a_thread() {
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  // The first number in statm is the size of the address space in pages. With 25,000 pages of 4096
  // bytes, 102,400,000 bytes are in use and the limit becomes 103,448,576.
  const auto used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
  const rlimit limit{used + (1U << 20U), used + (1U << 20U)};
  ::setrlimit(RLIMIT_AS, &limit);
}

TEST(ApplicationContextDeathTest, AThreadThatCannotBeStartedEndsTheProcessWithTheSystemsError) {
  if (kSanitized) {
    GTEST_SKIP() << "the sanitizers need far more address space than the limit leaves";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The limit is set inside the tested statement, so it binds only the child and later tests keep
  // their address space. A stack that cannot be mapped makes thread creation fail with EAGAIN,
  // which is error 11.
  EXPECT_EXIT(
      {
        leave_no_room_for_a_thread();
        build_context_or_exit(build_context);
      },
      ::testing::ExitedWithCode(101),
      "^unable to create thread with 8MiB stack: Resource temporarily unavailable \\(os error 11\\)\n$");
}

TEST(ApplicationContext, RunsTheConstructionOnAThreadWithAnEightMebibyteStack) {
  // The lambda writes these variables from the other thread. Reading them afterwards without a
  // lock works because build_context_or_exit has to wait for the result before it can return it.
  std::size_t stack_size = 0;
  bool on_other_thread = false;
  const pthread_t caller = pthread_self();
  auto context = build_context_or_exit([&]() -> std::expected<ApplicationContext, std::string> {
    on_other_thread = !pthread_equal(caller, pthread_self());
    pthread_attr_t attributes;
    // The attributes are destroyed only if they were filled in. If the query fails, the size stays
    // 0 and the expectation below reports it.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      pthread_attr_getstacksize(&attributes, &stack_size);
      pthread_attr_destroy(&attributes);
    }
    return build_context();
  });
  EXPECT_TRUE(on_other_thread);
  EXPECT_GE(stack_size, kContextThreadStackBytes);
  EXPECT_EQ(context.page_interface_scripts.size(), 11u);
}

}  // namespace
}  // namespace halcyra::context
