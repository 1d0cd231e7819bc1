/*
 * Connects the pages' statistics commands to the store. Each handler reads its argument if it has
 * one, fetches the store through one shared helper, calls a single store method and turns the
 * result into a reply. An error at any step is returned as the command's error, and the store is
 * then not touched.
 */
#include "statistics/statistics_commands.h"

#include "core/commands.h"
#include "statistics/statistics_manager.h"
#include "statistics/statistics_state.h"

namespace halcyra {
namespace {

// Fails when there is no application state or when the state holds no store. The returned shared
// pointer keeps the store alive while the handler uses it.
std::expected<std::shared_ptr<StatisticsManager>, std::string> store_of(CommandContext& context) {
  auto state = context.state<StatisticsState>();
  if (!state) {
    return std::unexpected(state.error());
  }
  if (!(*state)->statistics) {
    // The set-up steps place the application state only once the store is open, so this is only
    // reachable from a state built by hand; refuse rather than crash.
    return std::unexpected(
        fmt::format("the statistics store is not available for command `{}`", context.command()));
  }
  return (*state)->statistics;
}

}  // namespace

void register_statistics_commands(CommandRegistry& registry) {
  registry.add("get_statistics", CommandThread::Main, [](CommandContext& context) -> CommandReply {
    auto store = store_of(context);
    if (!store) {
      return std::unexpected(store.error());
    }
    // The store hands out a copy, so the JSON is built after its lock has been released.
    return reply_json((*store)->get_statistics());
  });

  registry.add("get_work_history", CommandThread::Main, [](CommandContext& context) -> CommandReply {
    // The argument is checked before the store, so a bad one is reported even when the store is
    // unavailable as well.
    auto days = context.arg<std::uint32_t>("days");
    if (!days) {
      return std::unexpected(days.error());
    }
    auto store = store_of(context);
    if (!store) {
      return std::unexpected(store.error());
    }
    return reply_json((*store)->get_work_history(*days));
  });

  registry.add("get_recent_breaks", CommandThread::Main, [](CommandContext& context) -> CommandReply {
    auto count = context.arg<std::uint32_t>("count");
    if (!count) {
      return std::unexpected(count.error());
    }
    auto store = store_of(context);
    if (!store) {
      return std::unexpected(store.error());
    }
    // A count larger than the history is no error; the reply then holds all the breaks there are.
    return reply_json((*store)->get_recent_breaks(*count));
  });

  registry.add("get_today_work_summary", CommandThread::Main, [](CommandContext& context) -> CommandReply {
    auto store = store_of(context);
    if (!store) {
      return std::unexpected(store.error());
    }
    return reply_json((*store)->get_today_work_summary());
  });

  registry.add("reset_statistics", CommandThread::Main, [](CommandContext& context) -> CommandReply {
    auto store = store_of(context);
    if (!store) {
      return std::unexpected(store.error());
    }
    (*store)->reset_statistics();
    // Null means that the reset was done in memory. A failed write of the file is only logged by
    // the store and does not reach the page.
    return reply_null();
  });
}

}  // namespace halcyra
