/*
 * Computes a 128-bit SipHash by mixing the input into four 64-bit words, eight bytes at a time,
 * and then drawing two halves from the same state. The second half continues from the state that
 * produced the first, so the order of the finalisation steps is part of the result.
 */
#include "context/siphash.h"

#include <bit>
#include <cstring>

namespace halcyra::context {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  template <int Rounds>
  void rounds() {
    for (int i = 0; i < Rounds; ++i) {
      round();
    }
  }
};

// Assembles the bytes from the highest index down, so the value is the same on big-endian and
// little-endian machines and the pointer needs no alignment.
std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) {
    value = (value << 8) | p[i];
  }
  return value;
}

}  // namespace

template <int CompressionRounds, int FinalisationRounds>
SipHash128 siphash128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  // The 128-bit form marks itself in v1 so that its first half differs from the 64-bit result.
  s.v1 ^= 0xee;

  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t length = bytes.size();
  // For 13 bytes this is 8, which leaves 5 for the tail.
  const std::size_t whole = length - length % 8;
  for (std::size_t offset = 0; offset < whole; offset += 8) {
    const std::uint64_t m = load_le64(data + offset);
    s.v3 ^= m;
    s.rounds<CompressionRounds>();
    s.v0 ^= m;
  }

  // The last block holds the remaining bytes and the length's low byte in its top byte.
  unsigned char tail[8] = {};
  std::memcpy(tail, data + whole, length - whole);
  // At most seven bytes remain, so the top byte is free for the length modulo 256. An input of
  // whole blocks, or an empty one, still gets this block.
  const std::uint64_t last = load_le64(tail) | (static_cast<std::uint64_t>(length) << 56);
  s.v3 ^= last;
  s.rounds<CompressionRounds>();
  s.v0 ^= last;

  SipHash128 result;
  s.v2 ^= 0xee;
  s.rounds<FinalisationRounds>();
  result.h1 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  s.v1 ^= 0xdd;
  s.rounds<FinalisationRounds>();
  result.h2 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return result;
}

// The header declares these two instantiations extern; other round counts would need a line here
// to link.
template SipHash128 siphash128<1, 3>(std::uint64_t, std::uint64_t, std::string_view);
template SipHash128 siphash128<2, 4>(std::uint64_t, std::uint64_t, std::string_view);

}  // namespace halcyra::context
