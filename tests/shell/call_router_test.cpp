/*
 * Drives the call router with a scripted permission function and scripted handlers. A plugin
 * command goes first to the permission function and then to its registered handler; other names
 * skip that function and go to the application dispatcher, and a name that nobody takes is
 * answered with an error. The fixture keeps two logs, tested and app_calls, which show the stages
 * a call reached. Replies arrive through a callback, which a deferred handler may call after it
 * has returned.
 */
#include "shell/call_router.h"

#include <gtest/gtest.h>

#include <future>

#include "core/commands.h"
#include "shell/bridge_protocol.h"

namespace halcyra {
namespace {

// The router with a permission set that grants "plugin:window|show" to "settings" only, one shell command
// of each kind, and an application dispatcher that knows "get_settings".
class CallRouterTest : public testing::Test {
 protected:
  CallRouterTest() : router(state, tasks) {
    router.set_access([this](std::string_view command, const CallOrigin& origin) {
      // Logged before the decision, so refused commands show up as well, and an empty log means
      // that the permission function was not asked.
      tested.push_back(std::string(command));
      return command == "plugin:window|show" && origin.window_label == "settings" && origin.local;
    });
    router.add_plugin_command(
        "plugin:window|show", CommandThread::Main,
        [](CommandContext& context) -> CommandReply { return reply_json(*context.call().window_label); });
    router.set_command_handler([this](CommandCall call, ReplySink reply) {
      if (call.name != "get_settings") {
        // Returning false says that the name is unknown here. reply stays uncalled, since the
        // router then sends the not-found answer itself.
        return false;
      }
      app_calls.push_back(*call.window_label);
      reply(std::string(R"({"locale":"en-US"})"));
      return true;
    });
  }

  // Fits only calls answered before router.route returns: the count is read straight after it, and
  // the callback refers to locals of this method. Commands that answer later need a callback of
  // their own, as in the deferred test below. A second answer would also make set_value throw.
  CommandReply route(const std::string& window, std::string cmd) {
    BridgeMessage message;
    message.cmd = std::move(cmd);
    std::promise<CommandReply> answered;
    int replies = 0;
    router.route(window, std::move(message), [&](CommandReply reply) {
      ++replies;
      answered.set_value(std::move(reply));
    });
    EXPECT_EQ(replies, 1) << "every call is answered exactly once";
    return answered.get_future().get();
  }

  ManagedState state;
  TaskRuntime tasks{1};
  CallRouter router;
  std::vector<std::string> tested;
  std::vector<std::string> app_calls;
};

TEST_F(CallRouterTest, GrantedWindowShellCommandsReachTheirHandler) {
  EXPECT_EQ(route("settings", "plugin:window|show"), CommandReply(R"("settings")"));
  EXPECT_EQ(tested, (std::vector<std::string>{"plugin:window|show"}));
}

TEST_F(CallRouterTest, UngrantedWindowShellCommandsAreRefusedBeforeAnyHandler) {
  EXPECT_EQ(route("cursor-badge", "plugin:window|show"),
            CommandReply(std::unexpected("Command plugin:window|show not allowed by ACL")));
  // No handler has this name, yet the answer is the refusal and not the not-found error, so the
  // permission test comes before the lookup.
  EXPECT_EQ(route("settings", "plugin:window|set_position"),
            CommandReply(std::unexpected("Command plugin:window|set_position not allowed by ACL")));
}

TEST_F(CallRouterTest, ApplicationCommandsPassUntestedFromEveryWindow) {
  EXPECT_EQ(route("cursor-badge", "get_settings"), CommandReply(R"({"locale":"en-US"})"));
  EXPECT_TRUE(tested.empty());
  EXPECT_EQ(app_calls, (std::vector<std::string>{"cursor-badge"}));
}

TEST_F(CallRouterTest, NamesNobodyServesAreNotFound) {
  EXPECT_EQ(route("settings", "Get_settings"),
            CommandReply(std::unexpected("Command Get_settings not found")));
  // Names are matched exactly. The message holds two spaces, one from the name itself and one from
  // the sentence.
  EXPECT_EQ(route("settings", "get_settings "),
            CommandReply(std::unexpected("Command get_settings  not found")));
  // Granted, but no extension registered a handler for it.
  router.set_access([](std::string_view, const CallOrigin&) { return true; });
  EXPECT_EQ(route("settings", "plugin:opener|open_url"),
            CommandReply(std::unexpected("Command plugin:opener|open_url not found")));
}

TEST_F(CallRouterTest, WithoutAPermissionSetEveryWindowShellCommandIsRefused) {
  // An empty function means that nothing is granted, not that the test is skipped.
  router.set_access({});
  EXPECT_EQ(route("settings", "plugin:window|show"),
            CommandReply(std::unexpected("Command plugin:window|show not allowed by ACL")));
}

TEST_F(CallRouterTest, DeferredCommandsAnswerOnceWhenTheirBodyIsDone) {
  router.set_access([](std::string_view command, const CallOrigin& origin) {
    return command.starts_with("plugin:dialog|") && origin.window_label == "settings";
  });
  ReplySink held;
  router.add_deferred_plugin_command("plugin:dialog|open", [&](CommandContext& context, ReplySink reply) {
    EXPECT_EQ(context.call().window_label, std::optional<std::string>("settings"));
    // Moving the sink out lets the test answer after the handler has returned.
    held = std::move(reply);
  });
  router.add_deferred_plugin_command("plugin:dialog|broken", [](CommandContext&, ReplySink reply) {
    reply(std::string("null"));
    throw std::runtime_error("failed after answering");
  });

  std::vector<CommandReply> replies;
  BridgeMessage message;
  message.cmd = "plugin:dialog|open";
  router.route("settings", message, [&](CommandReply reply) { replies.push_back(std::move(reply)); });
  EXPECT_TRUE(replies.empty()) << "the page waits until the body answers";
  ASSERT_TRUE(held);
  held(std::string(R"("/home/user/a.png")"));
  held(std::string("null"));
  EXPECT_EQ(replies, (std::vector<CommandReply>{std::string(R"("/home/user/a.png")")}));

  // The permission set still comes first, and a body that throws does not answer twice.
  held = nullptr;
  router.route("mini-panel", message, [&](CommandReply reply) { replies.push_back(std::move(reply)); });
  // held was cleared above and would be set again if the handler had run for the refused window.
  EXPECT_FALSE(held);
  message.cmd = "plugin:dialog|broken";
  router.route("settings", message, [&](CommandReply reply) { replies.push_back(std::move(reply)); });
  EXPECT_EQ(replies,
            (std::vector<CommandReply>{std::string(R"("/home/user/a.png")"),
                                       std::unexpected("Command plugin:dialog|open not allowed by ACL"),
                                       std::string("null")}));
  // The name already belongs to a deferred command, and adding it through the other method must
  // throw as well.
  EXPECT_THROW(router.add_plugin_command("plugin:dialog|open", CommandThread::Main, {}), std::logic_error);
}

}  // namespace
}  // namespace halcyra
