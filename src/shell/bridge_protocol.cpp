/*
 * Holds both ends of a call from a page: the script that posts it and the native functions that
 * read, check and answer it. The value from new_bridge_nonce is written into the script by
 * transport_script, travels in each message, is read back by parse_bridge_message and is compared
 * by check_bridge_sender. The outcome goes back through bridge_reply_text, whose "ok" member
 * decides whether the page's promise resolves or rejects. No state is kept here: the caller
 * remembers the current nonce, and has to check the sender itself, because parsing does not.
 */
#include "shell/bridge_protocol.h"

#include <fmt/format.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "core/json/json.h"
#include "core/json/writer.h"
#include "shell/page_requests.h"

namespace halcyra {
namespace {

// The transport. Everything it relies on is captured before any page script runs, so a page that
// replaces a global later can neither break the bridge nor read the nonce, which never leaves this
// closure. Replies are JSON texts, parsed here; a refused call rejects with the bare error string.
constexpr std::string_view kTransportTemplate = R"JS((function () {
  'use strict';
  const label = @LABEL@;
  const nonce = @NONCE@;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.@HANDLER@;
  if (!handler || Object.prototype.hasOwnProperty.call(window, '__HALCYRA_IPC__')) {
    return;
  }
  const post = handler.postMessage;
  const apply = Reflect.apply;
  const parse = JSON.parse;
  const isView = ArrayBuffer.isView;
  const Bytes = Uint8Array;
  const toArray = Array.from;
  const PromiseCtor = Promise;
  const callbacks = new Map();
  const mapGet = Map.prototype.get;
  const mapSet = Map.prototype.set;
  const mapDelete = Map.prototype.delete;
  let nextCallback = 1;

  function message(cmd, args) {
    if (args instanceof ArrayBuffer) {
      return { cmd: String(cmd), bytes: true, args: toArray(new Bytes(args)), nonce };
    }
    if (isView(args)) {
      return { cmd: String(cmd), bytes: true, args: toArray(new Bytes(args.buffer, args.byteOffset, args.byteLength)), nonce };
    }
    return { cmd: String(cmd), args: args === undefined ? {} : args, nonce };
  }

  function invoke(cmd, args = {}) {
    return new PromiseCtor((resolve, reject) => {
      let sent;
      try {
        sent = apply(post, handler, [message(cmd, args)]);
      } catch (error) {
        reject(String(error && error.message ? error.message : error));
        return;
      }
      sent.then(
        (text) => {
          let reply;
          try {
            reply = parse(text);
          } catch (error) {
            reject('The native side sent a reply that is not JSON');
            return;
          }
          if (reply.ok) {
            resolve(reply.value);
          } else {
            reject(reply.error);
          }
        },
        (error) => reject(String(error && error.message ? error.message : error))
      );
    });
  }

  function register_callback(fn, once = false) {
    const id = nextCallback++;
    apply(mapSet, callbacks, [id, { fn, once: Boolean(once) }]);
    return id;
  }

  function unregister_callback(id) {
    apply(mapDelete, callbacks, [id]);
  }

  function run_callback(id, value) {
    const entry = apply(mapGet, callbacks, [id]);
    if (!entry) {
      return;
    }
    if (entry.once) {
      apply(mapDelete, callbacks, [id]);
    }
    entry.fn(value);
  }

  Object.defineProperty(window, '__HALCYRA_IPC__', {
    value: Object.freeze({ label, invoke, register_callback, unregister_callback, run_callback }),
    writable: false,
    enumerable: false,
    configurable: false
  });
})();
)JS";

// The result includes its quotation marks and can stand in the script as a string literal, so a
// quote or backslash in the text does not end the literal early.
std::string quoted(std::string_view text) {
  std::string out;
  json::append_quoted(out, text);
  return out;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" to "aa" turns "a" into "aa" and stops. The searched text must not be
// empty, since an empty one is found at every position.
void replace_all(std::string& text, std::string_view what, std::string_view with) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text) {
  // Tested before parsing, so an oversized text costs no parse. Exactly 4194304 bytes still pass;
  // the shift by 20 turns that limit into the 4 of the message.
  if (json_text.size() > kMaxBridgeMessageBytes) {
    return std::unexpected(
        fmt::format("the bridge message is larger than {} MiB", kMaxBridgeMessageBytes >> 20));
  }
  // With exceptions off, malformed text yields a discarded value instead of a throw, which is why
  // the next test asks for that first.
  nlohmann::json value = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_object()) {
    return std::unexpected("the bridge message is not a JSON object");
  }
  BridgeMessage message;
  auto cmd = value.find("cmd");
  // The type test has to come before get_ref, which throws when the value is not a string.
  if (cmd == value.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return std::unexpected("the bridge message names no command");
  }
  message.cmd = cmd->get<std::string>();
  auto nonce = value.find("nonce");
  if (nonce == value.end() || !nonce->is_string()) {
    return std::unexpected("the bridge message carries no nonce");
  }
  message.nonce = nonce->get<std::string>();
  auto bytes = value.find("bytes");
  // Only a JSON true counts. With 1 or "true" the message is read as an ordinary one, whose
  // arguments must be an object.
  message.bytes_payload = bytes != value.end() && bytes->is_boolean() && bytes->get<bool>();
  auto args = value.find("args");
  if (message.bytes_payload) {
    // Only the array form is checked; the elements are handed on as they came.
    if (args == value.end() || !args->is_array()) {
      return std::unexpected("the bridge message's bytes are not an array");
    }
    message.args = *args;
  } else if (args == value.end() || args->is_null()) {
    // The script replaces only undefined arguments with {}, so a page that passes null arrives
    // here and is treated like one that passed nothing.
    message.args = nlohmann::json::object();
  } else if (args->is_object()) {
    message.args = *args;
  } else {
    return std::unexpected("the bridge message's arguments are not an object");
  }
  return message;
}

std::expected<void, std::string> check_bridge_sender(std::string_view document_uri,
                                                     std::string_view current_nonce,
                                                     std::string_view message_nonce) {
  if (!is_own_origin(document_uri)) {
    return std::unexpected(fmt::format("the document is not a page of this program: {}", document_uri));
  }
  // An empty current nonce matches nothing. Without the first test, a message with an empty nonce,
  // which the parser lets through, would compare equal to it.
  if (current_nonce.empty() || message_nonce != current_nonce) {
    return std::unexpected("the message does not carry the nonce of the current page load");
  }
  return {};
}

std::string bridge_reply_text(const CommandReply& reply) {
  std::string out;
  // The JSON reader takes a NUL byte for the end of the text, so "0\0garbage" would pass for JSON.
  if (reply && reply->find('\0') == std::string::npos && nlohmann::json::accept(*reply)) {
    // The value is spliced in as text rather than parsed and written again, so numbers keep their
    // spelling: a reply of [1,2] becomes {"ok":true,"value":[1,2]}.
    out = R"({"ok":true,"value":)";
    out += *reply;
    out += '}';
    return out;
  }
  out = R"({"ok":false,"error":)";
  // Two cases end here: a command that failed, whose own error is sent, and one that succeeded
  // with unusable text. The error is read only in the first case, since a successful reply has
  // none.
  json::append_quoted(out, reply ? std::string_view("The command's reply is not valid JSON") : reply.error());
  out += '}';
  return out;
}

std::string new_bridge_nonce() {
  std::array<std::uint8_t, 16> random{};
  std::size_t filled = 0;
  while (filled < random.size()) {
    // A call may deliver fewer bytes than asked for, so each round requests only the rest. An
    // interrupted call is repeated with nothing counted.
    ssize_t got = ::getrandom(random.data() + filled, random.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      // getrandom cannot fail on any kernel this program runs on; refusing to go on without a nonce
      // is the only safe answer if it ever does.
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
  std::string text;
  text.reserve(random.size() * 2);
  for (auto byte : random) {
    // The fixed width keeps leading zeros: byte 10 becomes "0a", not "a", so the length does not
    // vary.
    text += fmt::format("{:02x}", byte);
  }
  return text;
}

std::string transport_script(std::string_view label, std::string_view nonce) {
  std::string script(kTransportTemplate);
  replace_all(script, "@LABEL@", quoted(label));
  replace_all(script, "@NONCE@", quoted(nonce));
  // Inserted without quotes because the template uses it after a dot, as a property name; the
  // handler name therefore has to be a valid JavaScript identifier.
  replace_all(script, "@HANDLER@", kBridgeHandlerName);
  return script;
}

bool is_plugin_command(std::string_view command) {
  // Only the prefix is tested; whether such a command exists is not answered here.
  return command.starts_with("plugin:");
}

}  // namespace halcyra
