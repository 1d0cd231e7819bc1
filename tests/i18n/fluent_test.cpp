/*
 * Runs short Fluent sources through the parser and the bundle and compares patterns, error texts
 * and formatted output. The parser tests look at what Resource::parse returns, for accepted and
 * for refused sources. The bundle tests carry on from there: a parsed resource is added to a
 * Bundle, a message is fetched by id and its pattern is formatted with arguments. Formatting
 * problems are collected in a vector the caller passes in, so the text and the reports are checked
 * separately.
 */
#include "i18n/fluent.h"

#include <gtest/gtest.h>

namespace halcyra::fluent {
namespace {

using Text = std::string;
using Var = VariableReference;

// Gives an en-US bundle holding the source. Adding must report nothing, so a source that repeats
// an id cannot go through this helper. If parsing fails, the test is marked failed and an empty
// resource is added instead, so the missing value is not read.
Bundle bundle_from(std::string_view source) {
  auto resource = Resource::parse(source);
  // The streamed part runs only when the check fails, so error() is asked for only when there is
  // an error.
  EXPECT_TRUE(resource) << resource.error();
  Bundle bundle({*LanguageIdentifier::parse("en-US")});
  EXPECT_TRUE(bundle.add_resource(resource.value_or(Resource{})).empty());
  return bundle;
}

TEST(FluentParserTest, ReadsMessagesBetweenCommentsAndBlankLines) {
  // The lines differ in spacing on purpose: a blank line made of spaces, no space around "=", a
  // CRLF line end whose carriage return must not reach the text, and a last line without any line
  // end.
  constexpr std::string_view source =
      "# A comment\n"
      "#\n"
      "## Group\n"
      "### Resource comment with { braces } and $signs\n"
      "\n"
      "plain = Pause\n"
      "   \n"
      "tight=Next: { $mmss }\r\n"
      "spaced   =   {$a}{   $b_2   }  and text  \n"
      "utf8 = Próximo ¡Hora! Reunión\n"
      "last-one = no final line end";
  auto resource = Resource::parse(source);
  ASSERT_TRUE(resource) << resource.error();

  const auto& messages = resource->messages();
  // Ends the test on a wrong count, because the indexing below would otherwise run past the end.
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[0].id, "plain");
  EXPECT_EQ(messages[0].value, (Pattern{Text("Pause")}));
  EXPECT_EQ(messages[1].id, "tight");
  EXPECT_EQ(messages[1].value, (Pattern{Text("Next: "), Var{"mmss"}}));
  // Touching placeables leave no empty text between them. Spaces after a placeable belong to the
  // text, while those at the end of the line are dropped.
  EXPECT_EQ(messages[2].value, (Pattern{Var{"a"}, Var{"b_2"}, Text("  and text")}));
  EXPECT_EQ(messages[3].value, (Pattern{Text("Próximo ¡Hora! Reunión")}));
  EXPECT_EQ(messages[4].id, "last-one");
  EXPECT_EQ(messages[4].value, (Pattern{Text("no final line end")}));
}

TEST(FluentParserTest, RefusesEverythingOutsideTheSupportedSubset) {
  struct Case {
    std::string_view source;
    std::string_view error;
  };
  // Lines and columns count from 1, and columns count characters, not bytes: in "a = Año }" the
  // brace is at column 9, although ñ takes two bytes. A fault at the end of a line is placed on
  // the line break, as in "a =", which gives column 4. The byte order mark is a separate literal
  // because the hex escape would otherwise swallow the following "a".
  const Case cases[] = {
      {"a = A\n-brand = Halcyra\n", "Terms are not supported at line 2 column 1"},
      {"a = A\n    .title = T\n",
       "Indented text is not supported (multi-line values and attributes) at line 2 column 5"},
      {"a =\n    continued\n", "Expected a value for the message `a` at line 1 column 4"},
      {"a = first\n  second\n",
       "Indented text is not supported (multi-line values and attributes) at line 2 column 3"},
      {"a.title = T\n", "Attributes are not supported at line 1 column 2"},
      {"a = { $n ->\n *[other] x\n}\n", "Selectors are not supported at line 1 column 10"},
      {"a = { NUMBER($n) }\n",
       "Only variable references such as { $name } are supported inside braces at line 1 column 7"},
      {"a = { other }\n",
       "Only variable references such as { $name } are supported inside braces at line 1 column 7"},
      {"a = { -brand }\n",
       "Only variable references such as { $name } are supported inside braces at line 1 column 7"},
      {"a = { \"lit\" }\n",
       "Only variable references such as { $name } are supported inside braces at line 1 column 7"},
      {"a = { 5 }\n",
       "Only variable references such as { $name } are supported inside braces at line 1 column 7"},
      {"a = { { $n } }\n",
       "Only variable references such as { $name } are supported inside braces at line 1 column 7"},
      {"a = { $1 }\n", "Expected a variable name after \"$\" at line 1 column 8"},
      {"a = { $n\n}\n", "Expected \"}\" after the variable reference at line 1 column 9"},
      {"a = { $n", "Expected \"}\" after the variable reference at line 1 column 9"},
      {"a = b }\n", "Unbalanced closing brace at line 1 column 7"},
      {"ok = fine\nb\n", "Expected \"=\" after the message identifier `b` at line 2 column 2"},
      {"empty =   \n", "Expected a value for the message `empty` at line 1 column 11"},
      {"#no space\n", "Expected a space after the comment sign at line 1 column 2"},
      {"#### four\n", "A comment starts with at most three \"#\" at line 1 column 5"},
      {"\ta = A\n", "Expected a message identifier, a comment or a blank line at line 1 column 1"},
      {"1a = A\n", "Expected a message identifier, a comment or a blank line at line 1 column 1"},
      {"\xEF\xBB\xBF"
       "a = A\n",
       "Expected a message identifier, a comment or a blank line at line 1 column 1"},
      {"ñ = Año\n", "Expected a message identifier, a comment or a blank line at line 1 column 1"},
      {"a = Año }\n", "Unbalanced closing brace at line 1 column 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto resource = Resource::parse(c.source);
    // There is no error to read from a source that parsed, so the test ends here in that case.
    ASSERT_FALSE(resource);
    EXPECT_EQ(resource.error(), c.error);
  }
}

TEST(FluentBundleTest, InsertsArgumentsAsTextBetweenIsolationMarks) {
  // The first and third messages have text beside their placeables and so get the marks U+2068 and
  // U+2069; the second is a placeable alone.
  Bundle bundle = bundle_from(
      "short = Short break in { $mmss }\n"
      "alone = { $version }\n"
      "two = { $a } and { $b }\n");
  std::vector<std::string> errors;

  EXPECT_EQ(bundle.format_pattern(*bundle.get_message("short"), {{"mmss", "05:00"}}, errors),
            "Short break in \u206805:00\u2069");
  // Nothing surrounds a lone placeable, so it is not isolated.
  EXPECT_EQ(bundle.format_pattern(*bundle.get_message("alone"), {{"version", "1.2.0"}}, errors), "1.2.0");
  // Values are never formatted or parsed; a repeated name takes its last value; extra names are ignored.
  EXPECT_EQ(bundle.format_pattern(*bundle.get_message("two"),
                                  {{"a", "0007"}, {"b", "{ $a }"}, {"a", "1e3"}, {"unused", "x"}}, errors),
            "\u20681e3\u2069 and \u2068{ $a }\u2069");
  // Checked after all three calls: neither a repeated nor an unused argument is reported.
  EXPECT_TRUE(errors.empty());

  // The setting takes effect on messages already in the bundle: the one formatted above now comes
  // out without marks.
  bundle.set_use_isolating(false);
  EXPECT_EQ(bundle.format_pattern(*bundle.get_message("short"), {{"mmss", "05:00"}}, errors),
            "Short break in 05:00");
  // An unknown id gives a null pointer, so a caller has to check before dereferencing.
  EXPECT_EQ(bundle.get_message("missing"), nullptr);
}

TEST(FluentBundleTest, MissingArgumentIsReportedAndTheTextStillProduced) {
  Bundle bundle = bundle_from("two = { $a } and { $b }\n");
  bundle.set_use_isolating(false);
  std::vector<std::string> errors;
  // The missing variable is written back as {$b}, without the inner spaces of the source, and the
  // known one is still filled in.
  EXPECT_EQ(bundle.format_pattern(*bundle.get_message("two"), {{"a", "A"}}, errors), "A and {$b}");
  EXPECT_EQ(errors, std::vector<std::string>{"Unknown variable: $b"});
}

TEST(FluentBundleTest, RepeatedIdKeepsItsFirstText) {
  auto first = Resource::parse("a = first\nb = B\na = second\n");
  ASSERT_TRUE(first);
  Bundle bundle({*LanguageIdentifier::parse("es-ES")});
  // The repeated "a" gives one error, but the resource is not refused as a whole: "b", which
  // stands between the two, is still added.
  EXPECT_EQ(bundle.add_resource(*first).size(), 1u);
  auto later = Resource::parse("b = other\nc = C\n");
  ASSERT_TRUE(later);
  // The rule also holds across resources: "b" is reported and keeps the text "B", while the new
  // "c" is added.
  EXPECT_EQ(bundle.add_resource(*later).size(), 1u);

  std::vector<std::string> errors;
  EXPECT_EQ(bundle.format_pattern(*bundle.get_message("a"), {}, errors), "first");
  EXPECT_EQ(bundle.format_pattern(*bundle.get_message("b"), {}, errors), "B");
  EXPECT_EQ(bundle.format_pattern(*bundle.get_message("c"), {}, errors), "C");
}

}  // namespace
}  // namespace halcyra::fluent
