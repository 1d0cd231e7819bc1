/*
 * Parses a detached minisign signature and decides whether a file, a key and a version belong to
 * it. The parser splits the text into its fields; a SignatureCheck takes those with the key and
 * the expected version, receives the file's bytes in order through update() and gives its verdict
 * in finish(). That verdict goes from the signed comment to the version named in it and then to
 * the file itself, and the first failure ends it. Until finish() has succeeded, nothing is known
 * about the bytes already passed in. verify_minisign runs the same sequence for bytes held in
 * memory.
 */
#include "updater/minisign.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace halcyra::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Two algorithm letters, eight bytes of key id and the signature: 74 bytes once decoded.
constexpr std::size_t kSignatureLineBytes = 2 + 8 + 64;

std::string hex_id(const std::array<std::uint8_t, 8>& id) {
  // minisign prints key ids as the little-endian 64-bit number they are.
  std::string text;
  // Last byte first: an id of the bytes 01 to 08 prints as 0807060504030201.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    text += fmt::format("{:02X}", *it);
  }
  return text;
}

std::unexpected<std::string> malformed(std::string_view reason) {
  return std::unexpected("malformed update signature: " + std::string(reason));
}

// Splits on "\n", dropping one "\r" before it and a final empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    // Text ending in a newline leaves nothing here and ends the loop, while blank lines in between
    // are kept and count as lines.
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
  }
  return lines;
}

}  // namespace

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text) {
  // Repeated calls are fine: sodium_init returns 1 when the library is already set up, and only a
  // negative result is a failure.
  if (sodium_init() < 0) {
    return std::unexpected(std::string("libsodium could not be initialised"));
  }
  const auto lines = lines_of(text);
  if (lines.size() != 4) {
    return malformed("expected four lines");
  }
  if (!lines[0].starts_with(kUntrustedPrefix)) {
    return malformed("the first line is not an untrusted comment");
  }
  const auto signature_bytes = context::decode_base64(lines[1]);
  // The exact length keeps the fixed offsets below in range: letters at 0, key id at 2, signature
  // at 10.
  if (!signature_bytes || signature_bytes->size() != kSignatureLineBytes) {
    return malformed("the second line does not hold an algorithm, a key id and a 64-byte signature");
  }
  MinisignSignature signature;
  const auto& bytes = *signature_bytes;
  // The case of the second letter decides what was signed: "Ed" the file's own bytes, "ED" their
  // hash. update() and finish() branch on this.
  if (bytes[0] == 'E' && bytes[1] == 'd') {
    signature.algorithm = SignatureAlgorithm::Legacy;
  } else if (bytes[0] == 'E' && bytes[1] == 'D') {
    signature.algorithm = SignatureAlgorithm::Prehashed;
  } else {
    return malformed("unknown signature algorithm");
  }
  std::copy_n(bytes.begin() + 2, signature.key_id.size(), signature.key_id.begin());
  std::copy_n(bytes.begin() + 10, signature.signature.size(), signature.signature.begin());
  if (!lines[2].starts_with(kTrustedPrefix)) {
    return malformed("the third line is not a trusted comment");
  }
  // Kept byte for byte without its prefix, because the global signature covers exactly this text;
  // trimming it would make the envelope check fail.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const auto global = context::decode_base64(lines[3]);
  if (!global || global->size() != signature.global_signature.size()) {
    return malformed("the fourth line does not hold a 64-byte signature");
  }
  std::copy(global->begin(), global->end(), signature.global_signature.begin());
  return signature;
}

// Checks what can be judged without the file: the key id, and the global signature over the file
// signature and the trusted comment. The comment's contents, the version included, count for
// nothing until this succeeds.
std::expected<void, std::string> check_signature_envelope(const MinisignSignature& signature,
                                                          const context::UpdatePublicKey& key) {
  if (sodium_init() < 0) {
    return std::unexpected(std::string("libsodium could not be initialised"));
  }
  // The id is only a label and proves nothing; comparing it first gives a clearer error than a
  // failed verification would.
  if (signature.key_id != key.key_id) {
    return std::unexpected(fmt::format("update signature was made with key {}, not with the update key {}",
                                       hex_id(signature.key_id), hex_id(key.key_id)));
  }
  // The signed message is the 64 raw signature bytes followed directly by the comment. The length
  // is passed because the signature may contain zero bytes.
  std::string signed_comment(reinterpret_cast<const char*>(signature.signature.data()),
                             signature.signature.size());
  signed_comment += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.key.data()) != 0) {
    return std::unexpected(std::string("update signature's trusted comment does not verify"));
  }
  return {};
}

// Looks for the one `version:` field in the trusted comment and compares its text exactly, so
// "1.2" does not match "1.2.0". It verifies no signature itself, so check_signature_envelope has
// to succeed first.
std::expected<void, std::string> check_signed_version(const MinisignSignature& signature,
                                                      std::string_view version) {
  constexpr std::string_view kVersionField = "version:";
  std::optional<std::string_view> named;
  std::string_view rest = signature.trusted_comment;
  while (!rest.empty()) {
    // "timestamp:5", a tab and "version:1.2.0" give two fields, the second naming "1.2.0".
    // Separators in a row give empty fields, which the prefix test skips.
    const std::size_t end = rest.find_first_of("\t ");
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!field.starts_with(kVersionField)) {
      continue;
    }
    // A second field is refused even when it repeats the same version, so which one counts never
    // depends on their order.
    if (named) {
      return std::unexpected(std::string("update signature's trusted comment names more than one version"));
    }
    named = field.substr(kVersionField.size());
  }
  if (!named) {
    return std::unexpected(fmt::format(
        "update signature's trusted comment names no version, so it cannot be for version {}", version));
  }
  if (*named != version) {
    return std::unexpected(
        fmt::format("update signature is for version {}, not for the offered version {}", *named, version));
  }
  return {};
}

SignatureCheck::SignatureCheck(MinisignSignature signature, context::UpdatePublicKey key, std::string version)
    : m_signature(std::move(signature)), m_key(std::move(key)), m_version(std::move(version)) {
  if (sodium_init() < 0) {
    // finish() reports it: every check below fails without libsodium.
    return;
  }
  // Unkeyed, and started for both algorithms though only the prehashed one uses it. The output
  // length set here has to equal the digest size that finish() asks for.
  crypto_generichash_init(&m_hash, nullptr, 0, crypto_generichash_BYTES_MAX);
}

// Takes the next piece of the file; pieces must come in file order, but their sizes do not matter.
// A legacy signature covers the bytes themselves, so the whole file gathers in memory, while the
// prehashed form keeps only the running hash state.
void SignatureCheck::update(std::string_view bytes) {
  if (m_signature.algorithm == SignatureAlgorithm::Legacy) {
    m_message.append(bytes);
  } else {
    crypto_generichash_update(&m_hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
}

// Call it once, after the last update(), since finalising uses up the hash state. The envelope
// comes before the version because the version is read from the comment that the envelope check
// covers.
std::expected<void, std::string> SignatureCheck::finish() {
  if (auto envelope = check_signature_envelope(m_signature, m_key); !envelope) {
    return envelope;
  }
  if (auto version = check_signed_version(m_signature, m_version); !version) {
    return version;
  }
  // Starts as a failure; only the 0 that libsodium returns for a valid signature lets the file
  // pass.
  int verified = -1;
  if (m_signature.algorithm == SignatureAlgorithm::Legacy) {
    verified = crypto_sign_verify_detached(m_signature.signature.data(),
                                           reinterpret_cast<const unsigned char*>(m_message.data()),
                                           m_message.size(), m_key.key.data());
  } else {
    // In the prehashed form the 64-byte digest is itself the signed message, so it takes the
    // file's place in the verification.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&m_hash, digest.data(), digest.size());
    verified = crypto_sign_verify_detached(m_signature.signature.data(), digest.data(), digest.size(),
                                           m_key.key.data());
  }
  if (verified != 0) {
    return std::unexpected(
        std::string("update signature does not verify: the file is not the one that was signed"));
  }
  return {};
}

// Passes all bytes as one piece; feeding the same bytes in smaller pieces, as the installer does,
// gives the same verdict.
std::expected<void, std::string> verify_minisign(std::string_view bytes, const MinisignSignature& signature,
                                                 const context::UpdatePublicKey& key,
                                                 std::string_view version) {
  SignatureCheck check(signature, key, std::string(version));
  check.update(bytes);
  return check.finish();
}

}  // namespace halcyra::updater
