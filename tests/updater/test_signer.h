#pragma once

// A minisign signer for tests: a fresh Ed25519 key pair with a random key id, signing in either
// algorithm, and the key written as the program's configured text (Base64 of the public-key file).

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "updater/minisign.h"

namespace halcyra::updater {

class TestSigner {
 public:
  TestSigner() {
    if (sodium_init() < 0) {
      throw std::runtime_error("libsodium");
    }
    crypto_sign_keypair(m_public.data(), m_secret.data());
    randombytes_buf(m_key_id.data(), m_key_id.size());
  }

  // The same key id as `other` but a key of its own: a forger's key that claims another's id.
  void claim_key_id_of(const TestSigner& other) { m_key_id = other.m_key_id; }

  // The configured form: Base64 of "untrusted comment: ...\n<Base64 of Ed, key id, key>\n".
  std::string configured_public_key() const {
    std::string line = "Ed";
    line.append(reinterpret_cast<const char*>(m_key_id.data()), m_key_id.size());
    line.append(reinterpret_cast<const char*>(m_public.data()), m_public.size());
    return base64("untrusted comment: minisign public key\n" + base64(line) + "\n");
  }

  // By default for version 1.0.4, the release the tests offer.
  std::string sign(
      std::string_view bytes, SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed,
      std::string_view trusted_comment = "timestamp:1765000000\tfile:halcyra\tversion:1.0.4") const {
    std::array<unsigned char, 64> signature{};
    if (algorithm == SignatureAlgorithm::Prehashed) {
      std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
      crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                         bytes.size(), nullptr, 0);
      crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), m_secret.data());
    } else {
      crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(bytes.data()),
                           bytes.size(), m_secret.data());
    }
    std::string line = algorithm == SignatureAlgorithm::Prehashed ? "ED" : "Ed";
    line.append(reinterpret_cast<const char*>(m_key_id.data()), m_key_id.size());
    line.append(reinterpret_cast<const char*>(signature.data()), signature.size());
    std::string global_message(reinterpret_cast<const char*>(signature.data()), signature.size());
    global_message += trusted_comment;
    std::array<unsigned char, 64> global{};
    crypto_sign_detached(global.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(global_message.data()), global_message.size(),
                         m_secret.data());
    return "untrusted comment: signature from a test key\n" + base64(line) +
           "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
           base64(std::string_view(reinterpret_cast<const char*>(global.data()), global.size())) + "\n";
  }

  static std::string base64(std::string_view bytes) {
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating zero
    return text;
  }

 private:
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> m_public{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> m_secret{};
  std::array<std::uint8_t, 8> m_key_id{};
};

}  // namespace halcyra::updater
