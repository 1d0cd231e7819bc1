// The shared text helpers: hex digits for bytes.

#include "core/text.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace halcyra {
namespace {

TEST(TextTest, HexHasTwoLowerCaseDigitsPerByteInOrder) {
  EXPECT_EQ(to_hex(std::vector<unsigned char>{}), "");
  // Leading zeros kept, letters lower-case, every nibble value present once.
  const std::array<unsigned char, 9> bytes{0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  EXPECT_EQ(to_hex(bytes), "000123456789abcdef");
  const std::array<unsigned char, 3> edges{0x0f, 0xf0, 0xff};
  EXPECT_EQ(to_hex(edges), "0ff0ff");
}

}  // namespace
}  // namespace halcyra
