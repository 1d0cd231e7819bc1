// What a page posts to the native side: the message, the check of its sender, and the reply text, which
// must be JSON whatever a command answered.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "shell/bridge_protocol.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halcyra::fuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halcyra;
  const auto text = fuzz::text_of(data, size);

  if (auto message = parse_bridge_message(text)) {
    FUZZ_CHECK(!message->cmd.empty(), text);
    FUZZ_CHECK(message->bytes_payload ? message->args.is_array() : message->args.is_object(), text);
    (void)is_plugin_command(message->cmd);
    // Only the nonce of the current load is accepted, and only from a page of ours.
    FUZZ_CHECK(
        check_bridge_sender("halcyra://localhost/settings", message->nonce, message->nonce).has_value() ==
            !message->nonce.empty(),
        text);
    FUZZ_CHECK(!check_bridge_sender("https://example.org/", message->nonce, message->nonce), text);
    (void)message->args.dump();
  }

  // Replies: a command's value goes out as it is when it is JSON, and a refusal's text is quoted; the
  // page receives JSON either way.
  if (is_valid_utf8(text)) {
    for (const CommandReply& reply :
         {CommandReply(std::string(text)), CommandReply(std::unexpected(std::string(text)))}) {
      const std::string out = bridge_reply_text(reply);
      const auto parsed = nlohmann::json::parse(out, nullptr, /*allow_exceptions=*/false);
      FUZZ_CHECK(parsed.is_object() && parsed.contains("ok"), out);
      if (!reply) {
        FUZZ_CHECK(parsed["error"] == reply.error(), out);
      }
    }
  }
  return 0;
}
