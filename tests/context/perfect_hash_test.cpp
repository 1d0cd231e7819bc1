/*
 * Tests the hash function and the minimal perfect hash behind the asset table. SipHash is compared
 * with libsodium for many message lengths. build_perfect_hash then gives each key a slot of its
 * own and returns the hash key and displacements, which perfect_hash_find needs to get back to
 * that slot. The caller has to place the entries by slot_of_key before any lookup can succeed.
 */
#include "context/perfect_hash.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <string>
#include <vector>

#include "context/siphash.h"

namespace halcyra::context {
namespace {

// libsodium's 128-bit SipHash is the 2-4 variant; agreeing with it checks everything but the round counts,
// which are the only difference to the 1-3 variant the table uses.
TEST(SipHash, MatchesTheReferenceTwoFourVariantForEveryTailLength) {
  // sodium_init returns 1 when the library was already initialised, so only a negative result is a
  // failure.
  ASSERT_GE(sodium_init(), 0);
  std::array<unsigned char, crypto_shorthash_siphashx24_KEYBYTES> key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    key[i] = static_cast<unsigned char>(i);
  }
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
  // Reads the 16 key bytes as two little-endian words by starting from the highest byte. Bytes 0
  // to 7 give k0 = 0x0706050403020100, and bytes 8 to 15 give k1.
  for (int i = 7; i >= 0; --i) {
    k0 = (k0 << 8) | key[i];
    k1 = (k1 << 8) | key[8 + i];
  }
  std::string message;
  // SipHash works on blocks of eight bytes, so lengths 0 to 39 cover each possible remainder with
  // zero to four full blocks before it. The message grows by one byte after each comparison.
  for (int length = 0; length < 40; ++length) {
    SCOPED_TRACE(length);
    std::array<unsigned char, crypto_shorthash_siphashx24_BYTES> expected{};
    crypto_shorthash_siphashx24(expected.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                message.size(), key.data());
    const SipHash128 actual = siphash128<2, 4>(k0, k1, message);
    std::uint64_t h1 = 0;
    std::uint64_t h2 = 0;
    for (int i = 7; i >= 0; --i) {
      h1 = (h1 << 8) | expected[i];
      h2 = (h2 << 8) | expected[8 + i];
    }
    EXPECT_EQ(actual.h1, h1);
    EXPECT_EQ(actual.h2, h2);
    message.push_back(static_cast<char>(length));
  }
}

TEST(SipHash, OneThreeVariantDiffersFromTwoFourAndDependsOnTheKey) {
  // The extra parentheses keep the preprocessor from splitting the macro's argument at the comma
  // between the template arguments.
  EXPECT_NE(siphash13_128(0, 7, "/index.html"), (siphash128<2, 4>(0, 7, "/index.html")));
  EXPECT_NE(siphash13_128(0, 7, "/index.html"), siphash13_128(0, 8, "/index.html"));
  EXPECT_EQ(siphash13_128(0, 7, "/index.html"), siphash13_128(0, 7, "/index.html"));
}

struct Slot {
  std::string_view path;
};

// Makes distinct keys with a long common beginning: 0, 7919, 15838 and so on as file names. They
// resemble real asset paths and differ only near the end.
std::vector<std::string> numbered_keys(std::size_t count) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < count; ++i) {
    keys.push_back("/_app/immutable/chunks/" + std::to_string(i * 7919) + ".js");
  }
  return keys;
}

TEST(PerfectHash, EveryKeyLandsOnItsOwnSlotForManyTableSizes) {
  // Five and six keys lie on either side of a step in the number of displacements: (5 + 4) / 5 = 1
  // but (6 + 4) / 5 = 2.
  for (std::size_t count : {1u, 2u, 5u, 6u, 11u, 64u, 189u, 500u}) {
    SCOPED_TRACE(count);
    const std::vector<std::string> keys = numbered_keys(count);
    // The views point into the strings of keys, which must not change while the views are in use.
    const std::vector<std::string_view> views(keys.begin(), keys.end());
    auto layout = build_perfect_hash(views);
    ASSERT_TRUE(layout) << layout.error();
    EXPECT_EQ(layout->displacements.size(), (count + 4) / 5);

    std::vector<Slot> slots(count);
    std::vector<bool> used(count, false);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t slot = layout->slot_of_key[i];
      // The slot is used as an index right below, so a value out of range has to end the test.
      // With as many slots as keys and none used twice, the table has no gaps.
      ASSERT_LT(slot, count);
      EXPECT_FALSE(used[slot]) << "two keys share slot " << slot;
      used[slot] = true;
      slots[slot].path = views[i];
    }
    // Lookups need a second loop, because they are to be tried against the table with all its
    // slots filled.
    for (std::size_t i = 0; i < count; ++i) {
      const Slot* found = perfect_hash_find<Slot>(layout->hash_key, layout->displacements, slots, views[i]);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found - slots.data(), static_cast<std::ptrdiff_t>(layout->slot_of_key[i]));
    }
  }
}

TEST(PerfectHash, LayoutIsReproducible) {
  const std::vector<std::string> keys = numbered_keys(40);
  const std::vector<std::string_view> views(keys.begin(), keys.end());
  // Both calls get the same keys in the same order, so the search for a hash key may not depend on
  // anything random.
  auto first = build_perfect_hash(views);
  auto second = build_perfect_hash(views);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->hash_key, second->hash_key);
  EXPECT_EQ(first->displacements, second->displacements);
  EXPECT_EQ(first->slot_of_key, second->slot_of_key);
}

TEST(PerfectHash, RepeatedKeysAreRefusedAndAnEmptyMapFindsNothing) {
  // Equal keys hash alike under every hash key, so no layout could separate them. They have to be
  // reported by name instead of being searched for without end.
  const std::vector<std::string_view> repeated{"/a", "/b", "/a"};
  auto layout = build_perfect_hash(repeated);
  ASSERT_FALSE(layout);
  EXPECT_EQ(layout.error(), "duplicate key \"/a\"");

  auto empty = build_perfect_hash({});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->displacements.empty());
  // With no entries there is no slot to compute, and the lookup has to answer with a null pointer
  // before it reads any displacement.
  EXPECT_EQ(perfect_hash_find<Slot>(empty->hash_key, empty->displacements, {}, "/index.html"), nullptr);
}

}  // namespace
}  // namespace halcyra::context
