// Semantic versions, as the updater compares the running version with a published one. The input is two
// versions, one per line: each that parses is written back as text that parses to the same version, and
// the two compare consistently both ways.

#include <compare>
#include <cstddef>
#include <cstdint>

#include "core/semver.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halcyra::fuzz::quiet();
  return 0;
}

namespace {

std::strong_ordering reversed(std::strong_ordering order) {
  return 0 <=> order;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halcyra;
  const auto text = fuzz::text_of(data, size);
  const auto newline = text.find('\n');
  auto a = SemVer::parse(text.substr(0, newline));
  if (a) {
    const std::string written = a->to_string();
    auto again = SemVer::parse(written);
    FUZZ_CHECK(again && *again == *a, written);
    FUZZ_CHECK(a->compare_precedence(*a) == std::strong_ordering::equal, written);
  }
  if (!a || newline == std::string_view::npos) {
    return 0;
  }
  auto b = SemVer::parse(text.substr(newline + 1));
  if (!b) {
    return 0;
  }
  const auto order = *a <=> *b;
  FUZZ_CHECK((*b <=> *a) == reversed(order), text);
  FUZZ_CHECK((order == 0) == (*a == *b), text);
  const auto precedence = a->compare_precedence(*b);
  FUZZ_CHECK(b->compare_precedence(*a) == reversed(precedence), text);
  // Build metadata only breaks ties of precedence.
  FUZZ_CHECK(precedence == 0 || order == precedence, text);
  return 0;
}
