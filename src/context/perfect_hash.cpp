#include "context/perfect_hash.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <unordered_set>

#include "context/siphash.h"

namespace halcyra::context {
namespace {

// How many hash keys the search tries before it gives up. With five keys per pair a key is found within
// a few tries for any realistic number of assets; the limit only keeps a pathological case from spinning.
constexpr int kMaxHashKeyAttempts = 1000;

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// One attempt with a given hash key: places the largest buckets first, each with the first displacement
// pair that sends all of its keys to free indices.
std::optional<PerfectHashLayout> try_layout(std::uint64_t hash_key, std::span<const std::string_view> keys) {
  const std::size_t n = keys.size();
  const std::size_t pair_count = (n + kKeysPerDisplacement - 1) / kKeysPerDisplacement;

  std::vector<KeyHash> hashes;
  hashes.reserve(n);
  for (std::string_view key : keys) {
    hashes.push_back(hash_key_parts(hash_key, key));
  }

  std::vector<std::vector<std::size_t>> buckets(pair_count);
  for (std::size_t i = 0; i < n; ++i) {
    buckets[hashes[i].g % pair_count].push_back(i);
  }
  std::vector<std::size_t> bucket_order(pair_count);
  std::iota(bucket_order.begin(), bucket_order.end(), 0);
  std::stable_sort(bucket_order.begin(), bucket_order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  PerfectHashLayout layout;
  layout.hash_key = hash_key;
  layout.displacements.assign(pair_count, Displacement{});
  layout.slot_of_key.assign(n, 0);

  std::vector<bool> taken(n, false);
  // Indices tried for the current pair; a generation counter avoids clearing the array per try.
  std::vector<std::uint64_t> tried_in(n, 0);
  std::uint64_t generation = 0;
  std::vector<std::size_t> slots;

  for (std::size_t bucket : bucket_order) {
    const auto& members = buckets[bucket];
    if (members.empty()) {
      continue;
    }
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        ++generation;
        slots.clear();
        const Displacement pair{d1, d2};
        bool fits = true;
        for (std::size_t key_index : members) {
          const KeyHash& h = hashes[key_index];
          const std::uint32_t mixed = pair.d2 + h.f1 * pair.d1 + h.f2;
          const std::size_t slot = mixed % n;
          if (taken[slot] || tried_in[slot] == generation) {
            fits = false;
            break;
          }
          tried_in[slot] = generation;
          slots.push_back(slot);
        }
        if (!fits) {
          continue;
        }
        layout.displacements[bucket] = pair;
        for (std::size_t j = 0; j < members.size(); ++j) {
          taken[slots[j]] = true;
          layout.slot_of_key[members[j]] = slots[j];
        }
        placed = true;
      }
    }
    if (!placed) {
      return std::nullopt;
    }
  }
  return layout;
}

}  // namespace

KeyHash hash_key_parts(std::uint64_t hash_key, std::string_view key) {
  const SipHash128 hash = siphash13_128(0, hash_key, key);
  return KeyHash{static_cast<std::uint32_t>(hash.h1 >> 32), static_cast<std::uint32_t>(hash.h1),
                 static_cast<std::uint32_t>(hash.h2)};
}

std::size_t displaced_index(const KeyHash& hash, std::span<const Displacement> displacements,
                            std::size_t entry_count) {
  const Displacement& pair = displacements[hash.g % displacements.size()];
  // Unsigned 32-bit arithmetic wraps, which is the intended "mod 2^32".
  const std::uint32_t mixed = pair.d2 + hash.f1 * pair.d1 + hash.f2;
  return mixed % entry_count;
}

std::expected<PerfectHashLayout, std::string> build_perfect_hash(std::span<const std::string_view> keys) {
  std::unordered_set<std::string_view> seen;
  for (std::string_view key : keys) {
    if (!seen.insert(key).second) {
      return std::unexpected("duplicate key \"" + std::string(key) + "\"");
    }
  }
  if (keys.empty()) {
    return PerfectHashLayout{};
  }
  std::uint64_t seed_state = 0x48616c6379726121ULL;
  for (int attempt = 0; attempt < kMaxHashKeyAttempts; ++attempt) {
    if (auto layout = try_layout(splitmix64(seed_state), keys)) {
      return std::move(*layout);
    }
  }
  return std::unexpected("no perfect-hash layout found for " + std::to_string(keys.size()) + " keys");
}

}  // namespace halcyra::context
