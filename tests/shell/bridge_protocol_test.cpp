/*
 * Tests the text protocol between a page and the shell. A page's message is parsed into a
 * BridgeMessage, its sender is judged by document address and nonce, and the outcome goes back as
 * a JSON envelope with ok and either value or error. The nonce links the steps: new_bridge_nonce
 * makes it, transport_script writes it into the page's script, and check_bridge_sender compares
 * the one sent with the current one.
 */
#include "shell/bridge_protocol.h"

#include <gtest/gtest.h>

#include <set>

#include "core/json/json.h"

namespace halcyra {
namespace {

TEST(BridgeMessageTest, ReadsCallsAndRefusesMalformedOnes) {
  auto call = parse_bridge_message(R"({"cmd":"postpone_break","args":{"seconds":60},"nonce":"n1"})");
  ASSERT_TRUE(call.has_value()) << call.error();
  EXPECT_EQ(call->cmd, "postpone_break");
  EXPECT_EQ(call->args, (nlohmann::json{{"seconds", 60}}));
  EXPECT_EQ(call->nonce, "n1");
  EXPECT_FALSE(call->bytes_payload);

  auto bare = parse_bridge_message(R"({"cmd":"get_settings","nonce":"n1"})");
  ASSERT_TRUE(bare.has_value());
  // A call without args gets an empty object, not null.
  EXPECT_EQ(bare->args, nlohmann::json::object());

  auto bytes = parse_bridge_message(R"({"cmd":"upload","bytes":true,"args":[1,2,3],"nonce":"n1"})");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_TRUE(bytes->bytes_payload);

  // What args may be depends on the bytes flag: the array [1,2,3] is accepted above with bytes
  // set, while [1] is refused without it and an object is refused with it.
  for (const char* text : {
           "not json",
           "[1,2]",
           R"({"args":{},"nonce":"n1"})",
           R"({"cmd":"","nonce":"n1"})",
           R"({"cmd":7,"nonce":"n1"})",
           R"({"cmd":"get_settings"})",
           R"({"cmd":"get_settings","nonce":1})",
           R"({"cmd":"get_settings","args":[1],"nonce":"n1"})",
           R"({"cmd":"get_settings","args":"x","nonce":"n1"})",
           R"({"cmd":"upload","bytes":true,"args":{},"nonce":"n1"})",
       }) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_bridge_message(text).has_value());
  }
}

TEST(BridgeMessageTest, AMessageOverTheBoundIsRefused) {
  const std::string frame = R"({"cmd":"set_locale","args":{"locale":""},"nonce":"n1"})";
  // The padding goes between the two quotes of the empty locale, so the message stays valid JSON
  // and grows to exactly the bound. One more x then puts it over.
  const std::string at_bound =
      std::string(frame).insert(frame.find(R"(""})") + 1, kMaxBridgeMessageBytes - frame.size(), 'x');
  ASSERT_EQ(at_bound.size(), kMaxBridgeMessageBytes);
  EXPECT_TRUE(parse_bridge_message(at_bound).has_value());
  const std::string over = std::string(at_bound).insert(at_bound.find("x"), "x");
  EXPECT_EQ(parse_bridge_message(over).error(), "the bridge message is larger than 4 MiB");
}

TEST(BridgeMessageTest, OnlyOurDocumentWithTheCurrentNonceIsHeard) {
  struct Case {
    const char* document;
    const char* current;
    const char* sent;
    bool accepted;
  };
  // Equal nonces are not enough: an empty one is refused even when the current one is empty too,
  // and a matching one is refused from another address.
  const Case cases[] = {
      {"halcyra://localhost/settings", "n2", "n2", true},
      {"halcyra://localhost/settings", "n2", "n1", false},  // a document of an earlier load
      {"halcyra://localhost/settings", "n2", "", false},
      {"halcyra://localhost/settings", "", "", false},  // before the first page has committed
      {"https://example.com/", "n2", "n2", false},
      {"about:blank", "n2", "n2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.document) + " " + c.sent);
    EXPECT_EQ(check_bridge_sender(c.document, c.current, c.sent).has_value(), c.accepted);
  }
}

TEST(BridgeMessageTest, RepliesAreJsonEnvelopes) {
  // The body is JSON already, so its object must arrive as an object and not as a quoted string.
  EXPECT_EQ(bridge_reply_text(CommandReply("{\"a\":1}")), R"({"ok":true,"value":{"a":1}})");
  EXPECT_EQ(bridge_reply_text(CommandReply("null")), R"({"ok":true,"value":null})");
  EXPECT_EQ(bridge_reply_text(std::unexpected(std::string("Skip \"not\" allowed"))),
            R"({"ok":false,"error":"Skip \"not\" allowed"})");
  // A body that produced something other than JSON must not reach the page as script or as garbage.
  // Nor may anything that follows a NUL byte, which the JSON reader would take for the end of the text.
  for (const std::string_view value :
       {std::string_view("1); alert(1"), std::string_view("0\0\0garbage", 10)}) {
    // The second value is given its length of 10, since a view of the bare literal would end at
    // the first NUL and hold just 0, which is valid JSON.
    SCOPED_TRACE(value);
    const std::string reply = bridge_reply_text(CommandReply(std::string(value)));
    EXPECT_EQ(reply.find('\0'), std::string::npos);
    auto broken = nlohmann::json::parse(reply);
    EXPECT_FALSE(broken["ok"].get<bool>());
  }
}

TEST(BridgeMessageTest, NoncesAreFreshAndTheTransportCarriesThemQuoted) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    auto nonce = new_bridge_nonce();
    EXPECT_EQ(nonce.size(), 32u);
    EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
    // insert reports false for a value already in the set, so a repeat among the 64 fails here.
    EXPECT_TRUE(seen.insert(nonce).second);
  }
  auto script = transport_script("overlay-0", "0123abcd");
  EXPECT_NE(script.find(R"(const label = "overlay-0";)"), std::string::npos);
  EXPECT_NE(script.find(R"(const nonce = "0123abcd";)"), std::string::npos);
  EXPECT_NE(script.find("handlers.halcyra;"), std::string::npos);
  EXPECT_EQ(script.find('@'), std::string::npos) << "every placeholder is filled";
}

TEST(BridgeMessageTest, WindowShellCommandsAreToldApart) {
  EXPECT_TRUE(is_plugin_command("plugin:window|show"));
  EXPECT_FALSE(is_plugin_command("get_settings"));
  EXPECT_FALSE(is_plugin_command("Plugin:window|show"));
}

}  // namespace
}  // namespace halcyra
