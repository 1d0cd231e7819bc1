#pragma once

// The wire between a page and the native side (see docs/page-bridge.md). The shell's own start-up
// script, injected at document start into the top frame of every web view, defines the transport
// `window.__HALCYRA_IPC__`; its `invoke` posts {"cmd", "args", "nonce"} to the script-message handler
// "halcyra" and gets back one JSON text: {"ok": true, "value": ...} or {"ok": false, "error": "..."}.
//
// A message counts only when it comes from a document of our own origin and carries the nonce of that
// web view's current page load. The nonce is fresh for every load and lives only in the transport's
// closure, so neither a frame inside the page nor a document left behind by a navigation can speak for
// the page.

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/command_types.h"

namespace halcyra {

inline constexpr std::string_view kBridgeHandlerName = "halcyra";

struct BridgeMessage {
  std::string cmd;
  nlohmann::json args = nlohmann::json::object();
  bool bytes_payload = false;  // the page passed raw bytes instead of an argument object
  std::string nonce;
};

// The largest message a page may post. Nothing the pages send comes near it; a page that sends
// megabytes of text would otherwise hold the main loop while it is read and handled (and a locale or a
// setting of that size would be written to disk).
inline constexpr std::size_t kMaxBridgeMessageBytes = 4 * 1024 * 1024;

// Reads one posted message (its JSON text). Fails when it is longer than kMaxBridgeMessageBytes, or when
// it is not an object with a non-empty string "cmd" and a string "nonce"; "args" may be absent (an empty
// object), an object, or, with "bytes": true, the raw bytes as an array of numbers.
std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text);

// Why a message was not accepted; accepted messages give no error.
std::expected<void, std::string> check_bridge_sender(std::string_view document_uri,
                                                     std::string_view current_nonce,
                                                     std::string_view message_nonce);

// The JSON text that answers a call. A reply value that is not valid JSON turns into an error, so the
// page never receives anything but JSON.
std::string bridge_reply_text(const CommandReply& reply);

// A fresh nonce: 128 random bits from the system, as 32 hexadecimal digits.
std::string new_bridge_nonce();

// The transport script of one page load.
std::string transport_script(std::string_view label, std::string_view nonce);

// Whether a command name addresses the window shell or an extension ("plugin:window|show").
bool is_plugin_command(std::string_view command);

}  // namespace halcyra
