#pragma once

// SipHash with a 128-bit result. The asset table's perfect-hash lookup uses the 1-3 variant (one
// compression round per block, three finalisation rounds); the round counts are parameters so that the
// implementation can be checked against the widely available 2-4 variant.

#include <cstdint>
#include <string_view>

namespace halcyra::context {

struct SipHash128 {
  std::uint64_t h1 = 0;  // the first 64-bit half of the result
  std::uint64_t h2 = 0;  // the second half
  bool operator==(const SipHash128&) const = default;
};

template <int CompressionRounds, int FinalisationRounds>
SipHash128 siphash128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

inline SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  return siphash128<1, 3>(k0, k1, bytes);
}

extern template SipHash128 siphash128<1, 3>(std::uint64_t, std::uint64_t, std::string_view);
extern template SipHash128 siphash128<2, 4>(std::uint64_t, std::uint64_t, std::string_view);

}  // namespace halcyra::context
