/*
 * Checks how the registry finds a command by its exact name, reads its arguments from json and
 * brings back its reply. The fixture registers four small commands, whose bodies return either
 * json text or an error message. dispatch tells whether the name is known and hands the reply to a
 * callback, while call returns the reply itself. Further tests cover bodies that run as tasks and
 * deferred ones that answer from a thread of their own.
 */
#include "core/commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace halcyra {
namespace {

struct Counter {
  // Atomic because task commands may overlap on the two workers.
  std::atomic<int> value = 0;
};

struct Named {
  std::string name;
  std::uint32_t size = 0;
  bool operator==(const Named&) const = default;
  static const json::RecordSchema<Named>& json_schema() {
    // Built once and used in both directions, for reading the argument and writing the reply. Its
    // field order decides the order in the reply, so {"size":2,"name":"a"} comes back with name
    // first.
    static const json::RecordSchema<Named> schema(
        "Named", {json::field("name", &Named::name), json::field("size", &Named::size)});
    return schema;
  }
};

class CommandRegistryTest : public testing::Test {
 protected:
  CommandRegistryTest() : registry(state, tasks) {
    registry.add("postpone_break", CommandThread::Main, [](CommandContext& context) -> CommandReply {
      auto seconds = context.arg<std::uint32_t>("seconds");
      if (!seconds) {
        return std::unexpected(seconds.error());
      }
      // Doubling shows that the body worked with the parsed number: 30 gives 60.
      return reply_json(*seconds * 2);
    });
    registry.add("validate_shortcut", CommandThread::Main, [](CommandContext& context) -> CommandReply {
      // A missing key and an explicit null both count as no value and are answered with null,
      // whereas arg refuses both.
      auto shortcut = context.optional_arg<std::string>("shortcut");
      if (!shortcut) {
        return std::unexpected(shortcut.error());
      }
      return reply_json(*shortcut);
    });
    registry.add("rename", CommandThread::Main, [](CommandContext& context) -> CommandReply {
      auto named = context.arg<Named>("named");
      if (!named) {
        return std::unexpected(named.error());
      }
      return reply_json(*named);
    });
    registry.add("count", CommandThread::Task, [](CommandContext& context) -> CommandReply {
      auto counter = context.state<Counter>();
      if (!counter) {
        return std::unexpected(counter.error());
      }
      return reply_json(++(*counter)->value);
    });
  }

  // Members are constructed in this order and destroyed in reverse; the registry is given the
  // other two, so it has to come last.
  ManagedState state;
  TaskRuntime tasks{2};
  CommandRegistry registry;
};

TEST_F(CommandRegistryTest, ArgumentsAreReadWithExactRefusals) {
  struct Case {
    const char* command;
    nlohmann::json args;
    CommandReply expected;
  };
  // Successful replies are json text, which is why the shortcut comes back with its quotes. Keys
  // the command does not ask for are ignored. The refusals are compared word for word, so
  // rewording one breaks its case.
  const Case cases[] = {
      {"postpone_break", {{"seconds", 30}}, "60"},
      {"postpone_break", {{"seconds", 30}, {"extra", "ignored"}}, "60"},
      {"postpone_break", nlohmann::json::object(),
       std::unexpected("invalid args `seconds` for command `postpone_break`: command postpone_break missing "
                       "required key seconds")},
      {"postpone_break",
       {{"seconds", "60"}},
       std::unexpected("invalid args `seconds` for command `postpone_break`: invalid type: string \"60\", "
                       "expected u32")},
      {"postpone_break",
       {{"seconds", -5}},
       std::unexpected("invalid args `seconds` for command `postpone_break`: invalid value: integer `-5`, "
                       "expected u32")},
      {"postpone_break",
       {{"seconds", nullptr}},
       std::unexpected(
           "invalid args `seconds` for command `postpone_break`: invalid type: null, expected u32")},
      {"validate_shortcut", nlohmann::json::object(), "null"},
      {"validate_shortcut", {{"shortcut", nullptr}}, "null"},
      {"validate_shortcut", {{"shortcut", "Ctrl+K"}}, "\"Ctrl+K\""},
      {"rename",
       {{"named", {{"name", "a"}}}},
       std::unexpected("invalid args `named` for command `rename`: missing field `size`")},
      {"rename", {{"named", {{"size", 2}, {"name", "a"}}}}, R"({"name":"a","size":2})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(registry.call(c.command, c.args), c.expected);
  }
}

TEST_F(CommandRegistryTest, UnknownNamesAreNotDispatchedAndMatchingIsExact) {
  for (const char* name : {"Postpone_break", "postpone_break ", "debug_move_mini_panel_top_right"}) {
    bool replied = false;
    // For an unknown name dispatch returns false and leaves the callback alone, so its caller has
    // to answer; call does that with the not-found message.
    EXPECT_FALSE(registry.dispatch(CommandCall(name), [&](CommandReply) { replied = true; }));
    EXPECT_FALSE(replied);
    EXPECT_EQ(registry.call(name), std::unexpected(command_not_found_message(name)));
  }
  EXPECT_EQ(command_not_found_message("x"), "Command x not found");
}

TEST_F(CommandRegistryTest, BytesPayloadIsRefusedForJsonArguments) {
  std::promise<CommandReply> reply;
  CommandCall call("postpone_break", nullptr);
  call.bytes_payload = true;
  // dispatch returns true because the name is known; the refusal arrives as the reply.
  ASSERT_TRUE(registry.dispatch(call, [&](CommandReply r) { reply.set_value(r); }));
  EXPECT_EQ(
      reply.get_future().get(),
      std::unexpected(std::string("invalid args `seconds` for command `postpone_break`: command "
                                  "postpone_break expected a value for key seconds but the IPC call used "
                                  "a bytes payload")));
}

TEST_F(CommandRegistryTest, TaskCommandsReplyLaterAndNeedTheManagedState) {
  // No Counter is managed yet, so the command runs but answers with an error.
  EXPECT_FALSE(registry.call("count"));
  ASSERT_TRUE(state.manage(std::make_shared<Counter>()));
  EXPECT_FALSE(state.manage(std::make_shared<Counter>()));  // one value per type

  // Two overlapping calls both run and both get replies.
  std::promise<CommandReply> first, second;
  ASSERT_TRUE(registry.dispatch(CommandCall("count"), [&](CommandReply r) { first.set_value(r); }));
  ASSERT_TRUE(registry.dispatch(CommandCall("count"), [&](CommandReply r) { second.set_value(r); }));
  // Either call may finish first, so the replies are compared as a set. Each increment returns its
  // own new value, giving 1 and 2.
  std::set<std::string> replies{*first.get_future().get(), *second.get_future().get()};
  EXPECT_EQ(replies, (std::set<std::string>{"1", "2"}));
}

TEST_F(CommandRegistryTest, RegisteringANameTwiceIsRefused) {
  // Both ways of registering share one set of names, so "count" is refused whichever kind of body
  // is offered.
  EXPECT_THROW(registry.add("count", CommandThread::Main, [](CommandContext&) { return reply_null(); }),
               std::logic_error);
  EXPECT_THROW(registry.add_deferred("count", [](CommandContext&, ReplySink) {}), std::logic_error);
}

// A deferred body answers from wherever it handed its work, once; a body that throws is answered with
// the exception's text.
TEST_F(CommandRegistryTest, DeferredCommandsAnswerOnceFromTheirOwnThread) {
  std::jthread worker;
  registry.add_deferred("echo_later", [&worker](CommandContext& context, ReplySink reply) {
    auto text = context.arg<std::string>("text");
    // The text and the reply sink are captured by value, since the thread may run on after the
    // body and its context are done.
    worker = std::jthread([text, reply] {
      reply(reply_json(text.value_or("?")));
      reply(reply_json(std::string("twice")));
    });
  });
  registry.add_deferred("fail", [](CommandContext&, ReplySink) { throw std::runtime_error("no lane"); });
  EXPECT_EQ(registry.thread_of("echo_later"), CommandThread::Deferred);

  std::vector<CommandReply> answers;
  ASSERT_TRUE(registry.dispatch(CommandCall("echo_later", {{"text", "hi"}}),
                                [&answers](CommandReply reply) { answers.push_back(std::move(reply)); }));
  // The answers are written on the worker's thread without a lock, so they may be read only after
  // the join. The second reply must have been dropped by then, leaving "hi" alone.
  worker.join();
  EXPECT_EQ(answers, std::vector<CommandReply>{CommandReply(R"("hi")")});
  EXPECT_EQ(registry.call("fail"), CommandReply(std::unexpected(std::string("no lane"))));
}

}  // namespace
}  // namespace halcyra
