/*
 * Unpacks a configured update key that is Base64 twice over: the outer layer holds a two-line
 * text, and its second line holds the binary key. Each stage must succeed before the next reads
 * its output, and a failure returns a message in place of a key.
 */
#include "context/update_public_key.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace halcyra::context {
namespace {

constexpr std::string_view kCommentPrefix = "untrusted comment: ";
// Algorithm tag, key id and key, 42 bytes in total.
constexpr std::size_t kKeyBytes = 2 + 8 + 32;

std::unexpected<std::string> invalid(std::string_view reason) {
  return std::unexpected("invalid update public key: " + std::string(reason));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Rounded up so that a short last group fits: 5 characters reserve 6 bytes.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters are ignored, so a line break stops the decoder. It may still report success
  // there, which is why the end position must match the end of the text.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

std::expected<UpdatePublicKey, std::string> parse_update_public_key(std::string_view configured) {
  const auto outer = decode_base64(configured);
  if (!outer) {
    return invalid("not Base64");
  }
  std::string_view text(reinterpret_cast<const char*>(outer->data()), outer->size());
  // One final newline is optional; after it is dropped, exactly one must remain.
  if (text.ends_with('\n')) {
    text.remove_suffix(1);
  }
  const std::size_t newline = text.find('\n');
  if (newline == std::string_view::npos || text.find('\n', newline + 1) != std::string_view::npos) {
    return invalid("expected a comment line and a key line");
  }
  std::string_view comment = text.substr(0, newline);
  std::string_view key_line = text.substr(newline + 1);
  if (comment.ends_with('\r')) {
    comment.remove_suffix(1);
  }
  if (key_line.ends_with('\r')) {
    key_line.remove_suffix(1);
  }
  if (!comment.starts_with(kCommentPrefix)) {
    return invalid("the first line is not an untrusted comment");
  }
  const auto key_bytes = decode_base64(key_line);
  if (!key_bytes || key_bytes->size() != kKeyBytes) {
    return invalid("the key line does not hold an algorithm tag, a key id and a 32-byte key");
  }
  if ((*key_bytes)[0] != 'E' || (*key_bytes)[1] != 'd') {
    return invalid("the key is not an Ed25519 key");
  }
  UpdatePublicKey key;
  key.comment = std::string(comment.substr(kCommentPrefix.size()));
  // The id occupies bytes 2 to 9 and the key starts at 10; the size check above keeps both copies
  // within the buffer.
  std::copy_n(key_bytes->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(key_bytes->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

}  // namespace halcyra::context
