#pragma once

// The application's own commands, as the pages call them: a name, one JSON object of camelCase arguments,
// and a reply that is either the JSON text of a value or one English error message. Each module registers
// its commands here with a body and where it runs (at once on the main thread, or as a task on the task
// runtime); the window shell hands every call whose name has no "plugin:" prefix to `dispatch`.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/command_types.h"
#include "core/json/json.h"
#include "core/managed_state.h"
#include "core/task_runtime.h"

namespace halcyra {

struct CommandCall {
  CommandCall() = default;
  explicit CommandCall(std::string command, nlohmann::json arguments = nlohmann::json::object(),
                       std::optional<std::string> window = std::nullopt)
      : name(std::move(command)), args(std::move(arguments)), window_label(std::move(window)) {}

  std::string name;
  nlohmann::json args = nlohmann::json::object();
  bool bytes_payload = false;               // the page sent raw bytes instead of a JSON object
  std::optional<std::string> window_label;  // the calling window; none when the web view has none
};

std::string invalid_args_message(std::string_view key, std::string_view command, std::string_view reason);

// What a body reads its arguments through. Each read answers the exact refusal text, so a body reads its
// arguments in declared order and returns the first failure unchanged.
class CommandContext {
 public:
  CommandContext(const CommandCall& call, const ManagedState& state) : m_call(call), m_state(state) {}

  std::string_view command() const { return m_call.name; }

  // A required JSON argument under `key`.
  template <typename T>
  std::expected<T, std::string> arg(std::string_view key) const {
    if (m_call.bytes_payload) {
      return std::unexpected(bytes_payload_error(key));
    }
    const nlohmann::json* value = member(key);
    if (value == nullptr) {
      return std::unexpected(invalid_args_message(
          key, m_call.name, fmt::format("command {} missing required key {}", m_call.name, key)));
    }
    auto read = json::from_value<T>(*value);
    if (!read) {
      return std::unexpected(invalid_args_message(key, m_call.name, read.error()));
    }
    return std::move(*read);
  }

  // An optional JSON argument: a missing key or null gives none.
  template <typename T>
  std::expected<std::optional<T>, std::string> optional_arg(std::string_view key) const {
    if (m_call.bytes_payload) {
      return std::unexpected(bytes_payload_error(key));
    }
    const nlohmann::json* value = member(key);
    if (value == nullptr || value->is_null()) {
      return std::optional<T>{};
    }
    auto read = json::from_value<T>(*value);
    if (!read) {
      return std::unexpected(invalid_args_message(key, m_call.name, read.error()));
    }
    return std::optional<T>{std::move(*read)};
  }

  // The managed value of type T (the application state), refused when none is placed yet.
  template <typename T>
  std::expected<std::shared_ptr<T>, std::string> state() const {
    if (auto value = m_state.template try_get<T>()) {
      return value;
    }
    return std::unexpected(
        fmt::format("the application state is not available yet for command `{}`", m_call.name));
  }

  // The label of the calling window, refused when the web view has no window of its own.
  std::expected<std::string, std::string> window() const;

  const CommandCall& call() const { return m_call; }

 private:
  const nlohmann::json* member(std::string_view key) const;
  std::string bytes_payload_error(std::string_view key) const;

  const CommandCall& m_call;
  const ManagedState& m_state;
};

// Wraps a body that needs the managed value of type T (the application state): the call is refused with
// the missing-state text when none is placed, otherwise the body runs with the value, and with the
// context too when it takes one.
template <typename T, typename F>
CommandBody with_state(F body) {
  return [body = std::move(body)](CommandContext& context) -> CommandReply {
    auto state = context.state<T>();
    if (!state) {
      return std::unexpected(state.error());
    }
    if constexpr (std::is_invocable_v<F&, CommandContext&, T&>) {
      return body(context, **state);
    } else {
      return body(**state);
    }
  };
}

// A successful reply: the value as compact JSON.
template <typename T>
CommandReply reply_json(const T& value) {
  return json::to_text(value);
}
inline CommandReply reply_null() {
  return std::string("null");
}

// Runs a body that answers later: it may answer at once, later, or throw after handing the sink on, and
// the caller hears exactly once (a throw is answered with its text and logged).
void run_deferred_body(const DeferredCommandBody& body, const CommandCall& call, const ManagedState& state,
                       ReplySink reply);

class CommandRegistry {
 public:
  CommandRegistry(ManagedState& state, TaskRuntime& tasks) : m_state(state), m_tasks(tasks) {}
  CommandRegistry(const CommandRegistry&) = delete;
  CommandRegistry& operator=(const CommandRegistry&) = delete;

  // Registers a command under its exact name. Registering a name twice is a programming error and
  // throws std::logic_error.
  void add(std::string name, CommandThread thread, CommandBody body);
  // Registers a command that answers later (CommandThread::Deferred). Its body runs at dispatch, on the
  // dispatching thread; only the first of its answers reaches the caller, and one that throws before
  // answering is answered with the exception's text.
  void add_deferred(std::string name, DeferredCommandBody body);

  // Takes one call. False when the name is not registered (exact, case-sensitive): the caller then
  // rejects the call with "Command {} not found" and `reply` is never called. Otherwise the reply comes
  // exactly once: before returning for main-thread commands, later from a task for the others.
  bool dispatch(CommandCall call, ReplySink reply);

  bool contains(std::string_view name) const { return m_commands.find(name) != m_commands.end(); }
  std::size_t size() const { return m_commands.size(); }
  // Every registered name, sorted.
  std::vector<std::string> names() const;
  std::optional<CommandThread> thread_of(std::string_view name) const;

  // Dispatches and waits for the reply (really: task commands run on the runtime). For tests and for
  // callers off the page bridge. An unknown name answers "Command {} not found".
  CommandReply call(std::string name, nlohmann::json args = nlohmann::json::object());

 private:
  struct Entry {
    CommandThread thread;
    CommandBody body;
    DeferredCommandBody deferred;
  };
  CommandReply run(const Entry& entry, const CommandCall& call) const;
  void run_deferred(const Entry& entry, const CommandCall& call, ReplySink reply) const;
  void insert(std::string name, std::shared_ptr<Entry> entry);

  ManagedState& m_state;
  TaskRuntime& m_tasks;
  std::map<std::string, std::shared_ptr<Entry>, std::less<>> m_commands;
};

std::string command_not_found_message(std::string_view name);

}  // namespace halcyra
