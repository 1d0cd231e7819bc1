#pragma once

// The updater's signature key. The configured text is the Base64 of a two-line minisign public-key text:
// an untrusted comment line, then the Base64 of the algorithm tag "Ed", the 8-byte key id and the 32-byte
// Ed25519 public key. The updater parses it when it needs it and refuses to verify anything with a key
// that does not have this shape.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halcyra::context {

struct UpdatePublicKey {
  std::string comment;  // the first line, without "untrusted comment: "
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
  bool operator==(const UpdatePublicKey&) const = default;
};

// Strict Base64 (standard alphabet, padded): nothing unless the whole text is Base64.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// Errors begin "invalid update public key".
[[nodiscard]] std::expected<UpdatePublicKey, std::string> parse_update_public_key(
    std::string_view configured);

}  // namespace halcyra::context
