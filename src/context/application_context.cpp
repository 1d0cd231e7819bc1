/*
 * Assembles the start-up context on a thread of its own and hands it back to the calling thread,
 * or ends the process with one line on standard error. build_context() gathers the parts in turn
 * and stops at the first that fails. build_context_or_exit() passes a ConstructionJob to
 * run_construction() as the thread argument; the thread stores a context or an error text in it,
 * and the caller reads it after the join.
 */
#include "context/application_context.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "core/file_io.h"

namespace halcyra::context {
namespace {

// Shared by both threads without a lock: after pthread_create the caller leaves it alone until
// pthread_join has returned.
struct ConstructionJob {
  const std::function<std::expected<ApplicationContext, std::string>()>* build = nullptr;
  std::optional<std::expected<ApplicationContext, std::string>> result;
};

// The thread's entry point is called from C, so no exception may leave it.
void* run_construction(void* argument) noexcept {
  auto* job = static_cast<ConstructionJob*>(argument);
  try {
    job->result = (*job->build)();
  } catch (const std::bad_alloc&) {
    // Out of memory: stop at once, as any allocation failure does; there is nothing sensible to report.
    std::fputs("halcyra: out of memory\n", stderr);
    std::abort();
  } catch (const std::exception& error) {
    job->result = std::unexpected(std::string(error.what()));
  } catch (...) {
    job->result = std::unexpected(std::string("unknown error"));
  }
  return nullptr;
}

[[noreturn]] void fail_start(std::string_view line) {
  std::string text(line);
  // A reason may span several lines; turning its line breaks into spaces keeps the report on one
  // line.
  for (char& c : text) {
    if (c == '\n' || c == '\r') {
      c = ' ';
    }
  }
  text.push_back('\n');
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  std::exit(kContextFailureExitStatus);
}

}  // namespace

std::expected<ApplicationContext, std::string> build_context() {
  auto configuration = make_app_configuration();
  if (!configuration) {
    return std::unexpected(configuration.error());
  }
  AssetTable assets(embedded_asset_table_data());
  auto package = make_package_identity();
  if (!package) {
    return std::unexpected(package.error());
  }
  auto permissions = build_window_permissions();
  if (!permissions) {
    return std::unexpected(permissions.error());
  }
  // Values are matched to fields by position, so they must follow the declaration order in
  // ApplicationContext. The two empty icons share a type, so the compiler would not notice a swap.
  return ApplicationContext{
      std::move(*configuration),
      std::move(*package),
      std::nullopt,
      WindowIcon{kDefaultWindowIconSize, kDefaultWindowIconSize, default_window_icon_rgba()},
      std::nullopt,
      std::move(*permissions),
      assets,
      page_interface_scripts(),
  };
}

ApplicationContext build_context_or_exit(
    const std::function<std::expected<ApplicationContext, std::string>()>& build) {
  ConstructionJob job{&build, std::nullopt};
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error != 0) {
    fail_start(std::string(kThreadFailureMessage) + ": " + os_error_text(error));
  }
  pthread_t thread;
  error = pthread_attr_setstacksize(&attributes, kContextThreadStackBytes);
  if (error == 0) {
    // The thread gets a pointer into this stack frame, so the function must not return before the
    // join.
    error = pthread_create(&thread, &attributes, run_construction, &job);
  }
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    fail_start(std::string(kThreadFailureMessage) + ": " + os_error_text(error));
  }
  pthread_join(thread, nullptr);
  if (!job.result || !*job.result) {
    const std::string reason = job.result ? job.result->error() : "no result";
    fail_start(std::string(kContextFailureMessage) + ": " + reason);
  }
  return std::move(**job.result);
}

}  // namespace halcyra::context
