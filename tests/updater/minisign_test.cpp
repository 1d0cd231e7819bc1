/*
 * Checks that an update is accepted only with an intact signature by the configured key whose
 * trusted comment names the offered version. Most tests sign a short text in memory with
 * TestSigner, damage one part and look for a piece of the error that tells which check refused it.
 * The path under test is the same throughout: parse the key, parse the four-line signature text,
 * then verify the bytes, whole or in pieces. The last test repeats this with keys and signatures
 * from the minisign program, so that signer and verifier do not merely agree with each other.
 */
#include "updater/minisign.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "context/update_public_key.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "updater/test_signer.h"

namespace halcyra::updater {
namespace {

// Two literals, because a hex escape takes every hex digit that follows: in one literal the E of
// "ELF" would become part of it.
constexpr std::string_view kProgram =
    "\x7f"
    "ELF pretend program bytes, long enough to matter";

// Runs key parsing, signature parsing and verification in that order and answers the first error,
// so a case can expect a message from any of the three.
std::expected<void, std::string> verify_text(std::string_view bytes, std::string_view signature_text,
                                             const std::string& configured_key,
                                             std::string_view version = "1.0.4") {
  auto key = context::parse_update_public_key(configured_key);
  if (!key) {
    return std::unexpected(key.error());
  }
  auto signature = parse_minisign_signature(signature_text);
  if (!signature) {
    return std::unexpected(signature.error());
  }
  return verify_minisign(bytes, *signature, *key, version);
}

// Swaps one character of the given line for another valid Base64 character.
std::string change_line(std::string text, std::size_t line_index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < line_index; ++i) {
    start = text.find('\n', start) + 1;
  }
  const std::size_t position = start + 20;
  text[position] = text[position] == 'A' ? 'B' : 'A';
  return text;
}

TEST(MinisignTest, BothAlgorithmsVerifyTheSignedBytesAndRefuseEveryChange) {
  const TestSigner signer;
  TestSigner stranger;
  TestSigner forger;
  // With the signer's key id but a key of its own, the forger gets past the comparison of ids, and
  // its signature has to fail on the cryptography. The stranger keeps its own id and is refused as
  // another key.
  forger.claim_key_id_of(signer);
  const std::string key = signer.configured_public_key();

  for (const auto algorithm : {SignatureAlgorithm::Legacy, SignatureAlgorithm::Prehashed}) {
    SCOPED_TRACE(algorithm == SignatureAlgorithm::Legacy ? "legacy" : "prehashed");
    const std::string signature = signer.sign(kProgram, algorithm);
    EXPECT_TRUE(verify_text(kProgram, signature, key).has_value());

    std::string changed(kProgram);
    // Turns the "e" at index 7 (0x65) into "d" (0x64); the length stays the same, so only the
    // content can give the change away.
    changed[7] ^= 0x01;
    struct Case {
      std::string_view name;
      std::string bytes;
      std::string signature;
      std::string_view error;
    };
    // The first three cases leave the signature text whole, so the error must blame the file. The
    // changed signature expects only "does not verify", which also fits the trusted comment's
    // error, because the fourth line signs the signature together with the comment.
    const Case cases[] = {
        {"a changed byte", changed, signature, "the file is not the one that was signed"},
        {"a truncated file", std::string(kProgram.substr(0, kProgram.size() - 1)), signature,
         "the file is not the one that was signed"},
        {"an empty file", "", signature, "the file is not the one that was signed"},
        {"another key", std::string(kProgram), stranger.sign(kProgram, algorithm), "not with the update key"},
        {"a forged key id", std::string(kProgram), forger.sign(kProgram, algorithm),
         "trusted comment does not verify"},
        {"a changed trusted comment", std::string(kProgram), change_line(signature, 2),
         "trusted comment does not verify"},
        {"a changed signature", std::string(kProgram), change_line(signature, 1), "does not verify"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const auto verified = verify_text(c.bytes, c.signature, key);
      // Fatal, because error() may be read only when there is no value.
      ASSERT_FALSE(verified.has_value());
      EXPECT_NE(verified.error().find(c.error), std::string::npos) << verified.error();
    }
  }
}

TEST(MinisignTest, TheTrustedCommentMustNameTheVersionBeingInstalled) {
  const TestSigner signer;
  const std::string key = signer.configured_public_key();
  struct Case {
    std::string_view trusted_comment;
    std::string_view error;  // empty: verifies
  };
  // The version may stand anywhere among words parted by spaces or tabs, but needs its "version:"
  // tag. A suffix belongs to it, so 1.0.4-rc.1 is not 1.0.4, and a second version is refused even
  // when the first one matches.
  const Case cases[] = {
      {"version:1.0.4", ""},
      {"timestamp:1765000000\tfile:halcyra\tversion:1.0.4", ""},
      {"halcyra version:1.0.4 of 2026-12-01", ""},
      {"timestamp:1765000000\tfile:halcyra", "names no version, so it cannot be for version 1.0.4"},
      {"version:1.0.3", "is for version 1.0.3, not for the offered version 1.0.4"},
      {"version:1.0.4-rc.1", "is for version 1.0.4-rc.1, not for the offered version 1.0.4"},
      {"version:1.0.4 version:1.0.3", "names more than one version"},
      {"halcyra 1.0.4", "names no version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trusted_comment);
    const auto verified =
        verify_text(kProgram, signer.sign(kProgram, SignatureAlgorithm::Prehashed, c.trusted_comment), key);
    if (c.error.empty()) {
      EXPECT_TRUE(verified.has_value()) << verified.error();
    } else {
      ASSERT_FALSE(verified.has_value());
      EXPECT_TRUE(verified.error().starts_with("update signature")) << verified.error();
      EXPECT_NE(verified.error().find(c.error), std::string::npos) << verified.error();
    }
  }
}

TEST(MinisignTest, PiecesFedOneByOneVerifyLikeTheWhole) {
  const TestSigner signer;
  auto key = context::parse_update_public_key(signer.configured_public_key());
  ASSERT_TRUE(key.has_value());
  for (const auto algorithm : {SignatureAlgorithm::Legacy, SignatureAlgorithm::Prehashed}) {
    auto signature = parse_minisign_signature(signer.sign(kProgram, algorithm));
    ASSERT_TRUE(signature.has_value());
    SignatureCheck check(*signature, *key, "1.0.4");
    // The 49 bytes go in as nine pieces of 5 and a last one of 4, which substr shortens by itself.
    // The result is asked for only after the last piece.
    for (std::size_t at = 0; at < kProgram.size(); at += 5) {
      check.update(kProgram.substr(at, 5));
    }
    EXPECT_TRUE(check.finish().has_value());
  }
}

TEST(MinisignTest, MalformedSignatureTextsAreRefusedWithTheReason) {
  const TestSigner signer;
  // A valid text is taken apart into its four lines, so that each case below can replace or drop
  // one line and keep the others valid.
  const std::string good = signer.sign(kProgram);
  std::istringstream lines(good);
  std::string untrusted, signature_line, trusted, global;
  std::getline(lines, untrusted);
  std::getline(lines, signature_line);
  std::getline(lines, trusted);
  std::getline(lines, global);
  auto with_algorithm = [&](std::string_view tag) {
    // 74 bytes are the full length of the second line's data: 2 for the algorithm, 8 for the key
    // id, 64 for the signature. With a two-letter tag the length stays right, so the refusal must
    // come from the tag.
    std::string bytes(74, '\0');
    bytes.replace(0, 2, tag);
    return untrusted + "\n" + TestSigner::base64(bytes) + "\n" + trusted + "\n" + global + "\n";
  };
  // The second line is tried both as text that is not Base64 and as valid Base64 of only 7 bytes,
  // since decoding and length can each fail.
  const std::pair<std::string, std::string_view> cases[] = {
      {"", "expected four lines"},
      {untrusted + "\n" + signature_line + "\n" + trusted + "\n", "expected four lines"},
      {"comment: x\n" + signature_line + "\n" + trusted + "\n" + global, "not an untrusted comment"},
      {untrusted + "\nnot base64!\n" + trusted + "\n" + global, "second line"},
      {untrusted + "\n" + TestSigner::base64("EDshort") + "\n" + trusted + "\n" + global, "second line"},
      {with_algorithm("Xx"), "unknown signature algorithm"},
      {untrusted + "\n" + signature_line + "\ncomment: x\n" + global, "not a trusted comment"},
      {untrusted + "\n" + signature_line + "\n" + trusted + "\n" + TestSigner::base64("short"),
       "fourth line"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    const auto parsed = parse_minisign_signature(text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_TRUE(parsed.error().starts_with("malformed update signature: ")) << parsed.error();
    EXPECT_NE(parsed.error().find(reason), std::string::npos) << parsed.error();
  }
  // Windows line ends are read like plain ones.
  std::string crlf;
  for (char c : good) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  EXPECT_TRUE(parse_minisign_signature(crlf).has_value());
}

// Signatures made by the signing tool itself, in both its algorithms, verify with our code; one made
// with another of its keys does not.
class MinisignToolTest : public ::testing::Test {
 protected:
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Returns void because the ASSERT macros need it. A failure leaves only this function, not the
  // test, so tests check HasFatalFailure() after the helpers. The message reads argv[1], so a
  // command needs at least two words.
  void run(const std::vector<std::string>& argv) {
    auto child = ChildProcess::spawn(argv);
    ASSERT_TRUE(child.has_value()) << child.error() << " (scripts/setup installs minisign)";
    ASSERT_EQ(child->wait(), 0) << argv[0] << " " << argv[1];
  }

  // A key pair without a password; answers the configured form of its public key.
  std::string make_key(const std::string& name) {
    const auto folder = m_dir.path();
    run({"minisign", "-G", "-W", "-p", (folder / (name + ".pub")).string(), "-s",
         (folder / (name + ".key")).string()});
    // The configured form is Base64 over the whole .pub file, its comment line included, not just
    // the key line.
    return TestSigner::base64(read(folder / (name + ".pub")));
  }

  // Signed as a release is (-t "version:..."), or with the tool's own trusted comment when none is given.
  std::string sign(const std::string& key_name, const std::filesystem::path& file, bool legacy,
                   std::optional<std::string> trusted_comment = "version:1.0.4") {
    // The name holds key and algorithm but not the comment, so signing again with the same pair
    // writes to the same file; callers keep the returned text instead of the path.
    const auto signature = m_dir.path() / (key_name + (legacy ? ".legacy" : ".prehashed") + ".minisig");
    std::vector<std::string> argv{
        "minisign", "-S", "-s", (m_dir.path() / (key_name + ".key")).string(), "-x", signature.string()};
    if (trusted_comment) {
      argv.insert(argv.end(), {"-t", *trusted_comment});
    }
    argv.insert(argv.end(), {"-m", file.string()});
    if (legacy) {
      // Index 2 is right after "-S". Further on, the flag could come between an option and its
      // value.
      argv.insert(argv.begin() + 2, "-l");
    }
    run(argv);
    return read(signature);
  }

  TempDir m_dir;
};

TEST_F(MinisignToolTest, ItsSignaturesOfBothAlgorithmsVerifyAndAnotherKeysAreRefused) {
  const std::string release_key = make_key("release");
  // Only the key files matter here: sign("other", ...) finds the secret key by name, and the
  // public key is not configured anywhere.
  make_key("other");
  ASSERT_FALSE(HasFatalFailure());
  const auto file = m_dir.path() / "halcyra";
  {
    // The inner scope closes the stream, so the bytes are on disk before the tool reads the file.
    std::ofstream out(file, std::ios::binary);
    out << kProgram;
  }
  for (const bool legacy : {true, false}) {
    SCOPED_TRACE(legacy ? "legacy (-l)" : "prehashed (default)");
    const std::string signature = sign("release", file, legacy);
    ASSERT_FALSE(HasFatalFailure());
    const auto parsed = parse_minisign_signature(signature);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    // Shows that the tool used the algorithm meant for this round; otherwise both rounds could
    // test the same one unnoticed.
    EXPECT_EQ(parsed->algorithm, legacy ? SignatureAlgorithm::Legacy : SignatureAlgorithm::Prehashed);
    EXPECT_EQ(parsed->trusted_comment, "version:1.0.4");
    const auto verified = verify_text(kProgram, signature, release_key);
    EXPECT_TRUE(verified.has_value()) << verified.error();
    // The release step names the version: the tool's own comment (a time stamp and the file name) does
    // not, and the same signature offered as another version is refused.
    const auto unnamed = verify_text(kProgram, sign("release", file, legacy, std::nullopt), release_key);
    ASSERT_FALSE(unnamed.has_value());
    EXPECT_NE(unnamed.error().find("names no version"), std::string::npos) << unnamed.error();
    EXPECT_FALSE(verify_text(kProgram, signature, release_key, "1.0.5").has_value());

    const auto other = verify_text(kProgram, sign("other", file, legacy), release_key);
    ASSERT_FALSE(other.has_value());
    EXPECT_NE(other.error().find("not with the update key"), std::string::npos) << other.error();
    // One byte added at the end must be refused too, with key, signature and version all still
    // matching.
    EXPECT_FALSE(verify_text(std::string(kProgram) + "x", signature, release_key).has_value());
  }
}

}  // namespace
}  // namespace halcyra::updater
