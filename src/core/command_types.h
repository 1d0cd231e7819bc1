#pragma once

// The command vocabulary that headers name without reading arguments or writing replies: the reply
// types, where a command runs and the body's signature. Units that register or call commands include
// core/commands.h, which brings the JSON argument readers.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace halcyra {

struct CommandCall;
class CommandContext;
class CommandRegistry;

// The JSON text of the reply value, or the error text that rejects the page's call.
using CommandReply = std::expected<std::string, std::string>;
using ReplySink = std::function<void(CommandReply)>;

enum class CommandThread : std::uint8_t {
  Main,      // runs at once, on the main thread that dispatches
  Task,      // runs as a task on the task runtime
  Deferred,  // starts at once on the dispatching thread and answers later (DeferredCommandBody)
};

using CommandBody = std::function<CommandReply(CommandContext&)>;

// A command whose answer may come later than its body returns (a file dialog answers when the user
// closes it; an update check when its server answers, from a lane of its own). The body runs on the
// dispatching thread and calls `reply` exactly once, at once or later from wherever it handed its work;
// the page's promise stays pending until then. What it needs of the call it copies before returning.
using DeferredCommandBody = std::function<void(CommandContext& context, ReplySink reply)>;

}  // namespace halcyra
