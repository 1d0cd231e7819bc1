#pragma once

// A perfect-hash map layout over text keys (hash and displace): every key hashes, through one pair of
// displacements chosen for its bucket, to an index of its own. Lookups cost one SipHash-1-3 over the key,
// one pair lookup and one comparison, and allocate nothing. The layout is computed at build time by the
// asset generator and again by tests that build small tables.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halcyra::context {

// Entries per displacement pair: a table of n entries has ceil(n / 5) pairs.
inline constexpr std::size_t kKeysPerDisplacement = 5;

struct Displacement {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
  bool operator==(const Displacement&) const = default;
};

// The three parts of a key's hash: g picks the displacement pair, f1 and f2 place the key with it.
struct KeyHash {
  std::uint32_t g = 0;
  std::uint32_t f1 = 0;
  std::uint32_t f2 = 0;
};

// SipHash-1-3 (128-bit) of the key's bytes as they are, keyed with 0 and `hash_key`.
KeyHash hash_key_parts(std::uint64_t hash_key, std::string_view key);

// The index a key with these hash parts occupies; `entry_count` and `displacements` must not be empty.
std::size_t displaced_index(const KeyHash& hash, std::span<const Displacement> displacements,
                            std::size_t entry_count);

struct PerfectHashLayout {
  std::uint64_t hash_key = 0;
  std::vector<Displacement> displacements;
  // slot_of_key[i] is the index at which keys[i] is stored.
  std::vector<std::size_t> slot_of_key;
};

// Finds a hash key and displacement pairs that give every key its own index. Fails only for repeated
// keys. The search starts from a fixed seed, so the same keys always give the same layout.
[[nodiscard]] std::expected<PerfectHashLayout, std::string> build_perfect_hash(
    std::span<const std::string_view> keys);

// Looks a key up in a table of entries stored at their indices; `Entry` has a `path` member that is
// compared byte for byte. Returns nullptr when the key is absent.
template <typename Entry>
const Entry* perfect_hash_find(std::uint64_t hash_key, std::span<const Displacement> displacements,
                               std::span<const Entry> entries, std::string_view key) {
  if (entries.empty() || displacements.empty()) {
    return nullptr;
  }
  const std::size_t index = displaced_index(hash_key_parts(hash_key, key), displacements, entries.size());
  const Entry& entry = entries[index];
  return entry.path == key ? &entry : nullptr;
}

}  // namespace halcyra::context
