#include "i18n/utf8_lossy.h"

#include <gtest/gtest.h>

namespace halcyra {
namespace {

TEST(Utf8LossyTest, ReplacesEachIllFormedPart) {
  struct Case {
    std::string_view bytes;
    std::string_view text;
  };
  const Case cases[] = {
      {"Pr\xC3\xB3ximo \xE2\x81\xA8x\xE2\x81\xA9 \xF0\x9F\x98\x80",
       "Pr\xC3\xB3ximo \xE2\x81\xA8x\xE2\x81\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a\uFFFD"
       "b"},
      {"\xE2\x81", "\uFFFD"},  // a sequence cut off at the end
      {"\xE2\x81"
       "a",
       "\uFFFD"
       "a"},                                             // cut off before an ASCII byte, which survives
      {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\x80", "\uFFFD"},                                // a lone continuation byte
      {"\xF0\x9F\x98", "\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace halcyra
