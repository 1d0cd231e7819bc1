/*
 * Checks that LanguageIdentifier::parse brings accepted tags into canonical form and gives an
 * error for texts that are not plain identifiers.
 */
#include "i18n/language_identifier.h"

#include <gtest/gtest.h>

namespace halcyra {
namespace {

TEST(LanguageIdentifierTest, ParsesIntoCanonicalForm) {
  struct Case {
    std::string_view text;
    std::string_view canonical;
    std::string_view language;
  };
  // Case and separators are normalised, so ES_es becomes es-ES. Variants are sorted, which puts
  // biske before rozaj, and a tag that starts with a script gets the language und.
  const Case cases[] = {
      {"en", "en", "en"},
      {"es-MX", "es-MX", "es"},
      {"ES_es", "es-ES", "es"},
      {"en-us", "en-US", "en"},
      {"sr-latn-rs", "sr-Latn-RS", "sr"},
      {"es-419", "es-419", "es"},
      {"de-DE-1996", "de-DE-1996", "de"},
      {"sl-rozaj-biske", "sl-biske-rozaj", "sl"},
      {"Latn-US", "und-Latn-US", "und"},
      {"ast", "ast", "ast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = LanguageIdentifier::parse(c.text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->to_string(), c.canonical);
    EXPECT_EQ(parsed->language(), c.language);
  }
}

TEST(LanguageIdentifierTest, RefusesTextsThatAreNotIdentifiers) {
  // Spaces are not trimmed, and a repeated variant or an extension refuses the whole tag.
  for (std::string_view text : {"", "!!", "e", "en-", "-en", "en--US", "en US", " en", "en-US-u-ca-buddhist",
                                "de-1996-1996", "español", "123", "toolonglanguage", "en-US-x"}) {
    EXPECT_FALSE(LanguageIdentifier::parse(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace halcyra
