/*
 * Looks commands up by name, runs each body where its registration says, and hands the reply to a
 * sink. An ordinary body returns its reply, while a deferred one receives the sink and may keep
 * it; both paths turn a std::exception into an error reply. The blocking call wraps dispatch in a
 * promise. The command map is used without a lock, so registration must be finished before calls
 * can arrive from other threads.
 */
#include "core/commands.h"

#include <atomic>
#include <future>
#include <stdexcept>

#include "core/log.h"

namespace halcyra {

std::string invalid_args_message(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string command_not_found_message(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

// The pointer refers into the call's own arguments and lasts no longer than they do. A key that
// holds null still gives a pointer, so null and missing stay distinct here.
const nlohmann::json* CommandContext::member(std::string_view key) const {
  if (!m_call.args.is_object()) {
    return nullptr;
  }
  auto found = m_call.args.find(key);
  return found == m_call.args.end() ? nullptr : &*found;
}

std::string CommandContext::bytes_payload_error(std::string_view key) const {
  return invalid_args_message(
      key, m_call.name,
      fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", m_call.name,
                  key));
}

std::expected<std::string, std::string> CommandContext::window() const {
  if (m_call.window_label) {
    return *m_call.window_label;
  }
  return std::unexpected(fmt::format("command `{}` was not called from a window", m_call.name));
}

void CommandRegistry::insert(std::string name, std::shared_ptr<Entry> entry) {
  // emplace gets a copy of the name because the message below still needs it; a duplicate leaves
  // the first registration in place.
  if (!m_commands.emplace(name, std::move(entry)).second) {
    throw std::logic_error("command registered twice: " + name);
  }
}

void CommandRegistry::add(std::string name, CommandThread thread, CommandBody body) {
  if (thread == CommandThread::Deferred) {
    throw std::logic_error("a deferred command is registered with add_deferred: " + name);
  }
  insert(std::move(name), std::make_shared<Entry>(Entry{thread, std::move(body), {}}));
}

void CommandRegistry::add_deferred(std::string name, DeferredCommandBody body) {
  insert(std::move(name), std::make_shared<Entry>(Entry{CommandThread::Deferred, {}, std::move(body)}));
}

std::vector<std::string> CommandRegistry::names() const {
  std::vector<std::string> names;
  names.reserve(m_commands.size());
  for (const auto& [name, entry] : m_commands) {
    names.push_back(name);
  }
  return names;
}

std::optional<CommandThread> CommandRegistry::thread_of(std::string_view name) const {
  auto found = m_commands.find(name);
  if (found == m_commands.end()) {
    return std::nullopt;
  }
  return found->second->thread;
}

CommandReply CommandRegistry::run(const Entry& entry, const CommandCall& call) const {
  CommandContext context(call, m_state);
  try {
    return entry.body(context);
  } catch (const std::exception& e) {
    // A body must not throw; if one does, the page still gets an answer and the program goes on.
    log::error("halcyra_lib", "Command failed with an exception",
               {{"command", call.name}, {"error", e.what()}});
    return std::unexpected(std::string(e.what()));
  }
}

void run_deferred_body(const DeferredCommandBody& body, const CommandCall& call, const ManagedState& state,
                       ReplySink reply) {
  // Copies of the sink share this flag, and exchange lets only the first answer through even when
  // two threads answer at once.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  ReplySink once = [answered, reply = std::move(reply)](CommandReply answer) {
    if (!answered->exchange(true)) {
      reply(std::move(answer));
    }
  };
  CommandContext context(call, state);
  try {
    // The body gets a copy of the sink, leaving one for the catch below; if the body answered
    // before throwing, that second answer is dropped. The context ends with this function, so
    // later work must not refer to it.
    body(context, once);
  } catch (const std::exception& e) {
    log::error("halcyra_lib", "Command failed with an exception",
               {{"command", call.name}, {"error", e.what()}});
    once(std::unexpected(std::string(e.what())));
  }
}

void CommandRegistry::run_deferred(const Entry& entry, const CommandCall& call, ReplySink reply) const {
  run_deferred_body(entry.deferred, call, m_state, std::move(reply));
}

bool CommandRegistry::dispatch(CommandCall call, ReplySink reply) {
  auto found = m_commands.find(call.name);
  if (found == m_commands.end()) {
    return false;
  }
  std::shared_ptr<Entry> entry = found->second;
  if (entry->thread == CommandThread::Main) {
    reply(run(*entry, call));
    return true;
  }
  if (entry->thread == CommandThread::Deferred) {
    run_deferred(*entry, call, std::move(reply));
    return true;
  }
  // The task owns the call and shares the entry but holds a bare pointer to the registry, which
  // must outlive it.
  m_tasks.spawn(
      [this, entry, call = std::move(call), reply = std::move(reply)] { reply(run(*entry, call)); });
  return true;
}

CommandReply CommandRegistry::call(std::string name, nlohmann::json args) {
  // std::function needs a copyable callable and a promise can only be moved, hence the shared
  // pointer.
  auto promise = std::make_shared<std::promise<CommandReply>>();
  auto future = promise->get_future();
  CommandCall call(std::move(name), std::move(args));
  std::string called = call.name;
  if (!dispatch(std::move(call), [promise](CommandReply reply) { promise->set_value(std::move(reply)); })) {
    return std::unexpected(command_not_found_message(called));
  }
  // Blocks until the answer arrives, so it must not run on a thread the command itself needs in
  // order to answer.
  return future.get();
}

}  // namespace halcyra
