#pragma once

// Signatures in the minisign format, checked with libsodium. A signature file has four lines:
//
//   untrusted comment: <anything>
//   <Base64 of: algorithm "Ed" or "ED", the signer's 8-byte key id, the 64-byte Ed25519 signature>
//   trusted comment: <text>
//   <Base64 of the 64-byte Ed25519 signature of (the signature above followed by the trusted comment)>
//
// "Ed" signs the file's bytes themselves (the older form); "ED" signs the file's BLAKE2b-512 hash, so a
// large file can be checked without holding it in memory. The untrusted comment is not covered by any
// signature and is ignored; the trusted comment is, by the second (global) signature.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "context/update_public_key.h"

namespace halcyra::updater {

enum class SignatureAlgorithm : std::uint8_t {
  Legacy,     // "Ed": over the bytes
  Prehashed,  // "ED": over the BLAKE2b-512 hash of the bytes
};

struct MinisignSignature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Errors begin "malformed update signature".
[[nodiscard]] std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text);

// Checks everything about a signature that does not depend on the signed bytes: it was made by `key`
// (the key ids agree) and its trusted comment is the signer's (the global signature verifies). Errors
// begin "update signature".
[[nodiscard]] std::expected<void, std::string> check_signature_envelope(const MinisignSignature& signature,
                                                                        const context::UpdatePublicKey& key);

// Checks that the trusted comment names the version being installed, so that a validly signed older
// build cannot be offered as a newer one: among its fields, separated by tabs or spaces, exactly one
// begins "version:" and the rest of it is `version`, exactly as the update information publishes it
// (minisign -t "version:1.0.4"). Only meaningful once check_signature_envelope() has passed. Errors begin
// "update signature".
[[nodiscard]] std::expected<void, std::string> check_signed_version(const MinisignSignature& signature,
                                                                    std::string_view version);

// Feeds the signed bytes piece by piece and checks the signature at the end. For the prehashed
// algorithm only the running hash is kept; the older algorithm signs the whole message, so its bytes
// are kept until `finish` (callers bound the size).
class SignatureCheck {
 public:
  // `version`: the version the signature must name (check_signed_version()).
  SignatureCheck(MinisignSignature signature, context::UpdatePublicKey key, std::string version);

  void update(std::string_view bytes);
  // The envelope check, the signed version, then the signature over the bytes fed. Errors begin "update
  // signature".
  [[nodiscard]] std::expected<void, std::string> finish();

 private:
  MinisignSignature m_signature;
  context::UpdatePublicKey m_key;
  std::string m_version;
  crypto_generichash_state m_hash{};
  std::string m_message;  // the older algorithm only
};

// The whole check on bytes at hand.
[[nodiscard]] std::expected<void, std::string> verify_minisign(std::string_view bytes,
                                                               const MinisignSignature& signature,
                                                               const context::UpdatePublicKey& key,
                                                               std::string_view version);

}  // namespace halcyra::updater
