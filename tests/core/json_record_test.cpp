/*
 * Checks the JSON layer by running small records through it: text or an already parsed value goes
 * in, a filled record or an error message comes out, and records are written back to text. Each
 * record type lists its fields once in a static schema, and reading, defaults, array form and
 * output order are tested against that list. Messages are compared word for word, positions
 * included. The last tests use the plain parser without a record.
 */
#include <gtest/gtest.h>

#include "core/json/json.h"

namespace halcyra {
namespace {

enum class Mode : std::uint8_t { Fast, Slow };
enum class Corner : std::uint8_t { TopLeft, TopRight, Center };

}  // namespace

// A specialization of a template from json has to be declared in a namespace that encloses json,
// so the unnamed namespace is closed before it and opened again after. The names stand in the
// order of the enumerators: Mode::Slow has the value 1 and names[1] is "slow".
template <>
struct json::EnumTraits<Mode> {
  static constexpr std::string_view type_name = "Mode";
  static constexpr std::array<std::string_view, 2> names{"fast", "slow"};
};
template <>
struct json::EnumTraits<Corner> {
  static constexpr std::string_view type_name = "Corner";
  static constexpr std::array<std::string_view, 3> names{"top-left", "top-right", "center"};
};

namespace {

struct Inner {
  std::string start;
  std::string end;
  bool operator==(const Inner&) const = default;
  static const json::RecordSchema<Inner>& json_schema() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const json::RecordSchema<Inner> schema("Inner", {
                                                               json::field("start", &Inner::start),
                                                               json::field("end", &Inner::end),
                                                           });
    return schema;
  }
};

// A small record with one field of every kind the program's records use.
struct Sample {
  std::uint32_t count = 0;
  std::string name;
  bool enabled = false;
  float ratio = 0;
  std::optional<std::string> note;
  std::optional<std::string> shortcut;
  std::vector<std::string> tags;
  Mode mode = Mode::Fast;
  Corner corner = Corner::Center;
  Inner inner;
  std::optional<std::string> hidden;
  bool operator==(const Sample&) const = default;

  static const json::RecordSchema<Sample>& json_schema() {
    // The order of this list is the order of elements in the array form, of keys on output, and of
    // the search for absent required fields. count, name and enabled have neither an optional type
    // nor a default, so they must be present. or_default covers an absent key, with the function's
    // result where one is given; omit_when_none leaves the key out of the output while the member
    // is empty.
    static const json::RecordSchema<Sample> schema(
        "Sample", {
                      json::field("count", &Sample::count),
                      json::field("name", &Sample::name),
                      json::field("enabled", &Sample::enabled),
                      json::field("ratio", &Sample::ratio).or_default([] { return 8.0f; }),
                      json::field("note", &Sample::note),
                      json::field("shortcut", &Sample::shortcut).or_default([] {
                        return std::optional<std::string>("Ctrl+P");
                      }),
                      json::field("tags", &Sample::tags).or_default(),
                      json::field("mode", &Sample::mode).or_default(),
                      json::field("corner", &Sample::corner).or_default([] { return Corner::Center; }),
                      json::field("inner", &Sample::inner).or_default([] {
                        return Inner{"09:00", "17:00"};
                      }),
                      json::field("hidden", &Sample::hidden).omit_when_none(),
                  });
    return schema;
  }
};

// Holds just the three required fields, so the other members show what an absent key turns into.
constexpr std::string_view kMinimal = R"({"count": 3, "name": "x", "enabled": true})";

TEST(JsonRecordTest, AbsentFieldsTakeTheirDefaults) {
  auto sample = json::from_text<Sample>(kMinimal);
  ASSERT_TRUE(sample) << sample.error();
  EXPECT_EQ(sample->count, 3u);
  EXPECT_EQ(sample->ratio, 8.0f);
  EXPECT_EQ(sample->note, std::nullopt);
  EXPECT_EQ(sample->shortcut, "Ctrl+P");
  EXPECT_TRUE(sample->tags.empty());
  EXPECT_EQ(sample->corner, Corner::Center);
  EXPECT_EQ(sample->inner, (Inner{"09:00", "17:00"}));
}

TEST(JsonRecordTest, NullInAnOptionalFieldIsNoneButAbsentIsTheDefault) {
  // Null and absent are two states: null overrides the "Ctrl+P" default. The writer must therefore
  // put out "shortcut":null for an empty member, since leaving the key out would bring the default
  // back on the next read.
  auto sample = json::from_text<Sample>(R"({"count": 3, "name": "x", "enabled": true, "shortcut": null})");
  ASSERT_TRUE(sample) << sample.error();
  EXPECT_EQ(sample->shortcut, std::nullopt);
  // And it stays none across a write and a read.
  auto again = json::from_text<Sample>(json::to_text(*sample));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->shortcut, std::nullopt);
}

struct ErrorCase {
  const char* name;
  std::string_view text;
  std::string_view message;
};

TEST(JsonRecordTest, TextErrorsNameTheFirstProblemAndItsPosition) {
  // Columns count from 1, and a bad scalar is reported at its last character: in {"count": 25.0}
  // the number fills columns 11 to 14 and the error says 14. A wrong opening bracket is not
  // consumed, so {"name": [1]} reports column 9, the one before it. Absent fields are looked for
  // at the closing brace, which is why {"mode": "Fast"} complains of the variant although count is
  // missing too.
  const ErrorCase cases[] = {
      {"empty object", "{}", "missing field `count` at line 1 column 2"},
      {"first absent required in field order", R"({"enabled": true})",
       "missing field `count` at line 1 column 17"},
      {"missing later field", R"({"count": 1, "enabled": true})", "missing field `name` at line 1 column 29"},
      {"duplicate", R"({"count": 1, "count": 2})", "duplicate field `count` at line 1 column 20"},
      {"unknown variant", R"({"mode": "Fast"})",
       "unknown variant `Fast`, expected `fast` or `slow` at line 1 column 15"},
      {"unknown variant of three", R"({"corner": "left"})",
       "unknown variant `left`, expected one of `top-left`, `top-right`, `center` at line 1 column 17"},
      {"float for integer", R"({"count": 25.0})",
       "invalid type: floating point `25.0`, expected u32 at line 1 column 14"},
      {"negative integer", R"({"count": -1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 12"},
      {"too large integer", R"({"count": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 20"},
      {"string for integer", R"({"count": "70"})",
       "invalid type: string \"70\", expected u32 at line 1 column 14"},
      {"null in required text", R"({"name": null})",
       "invalid type: null, expected a string at line 1 column 13"},
      {"array for text", R"({"name": [1]})", "invalid type: sequence, expected a string at line 1 column 9"},
      {"null list", R"({"tags": null})", "invalid type: null, expected a sequence at line 1 column 13"},
      {"number for bool", R"({"enabled": 1})",
       "invalid type: integer `1`, expected a boolean at line 1 column 13"},
      {"float overflow", R"({"ratio": 1e39})",
       "invalid value: floating point `1e39`, expected f32 at line 1 column 14"},
      {"nested missing", R"({"inner": {"start": "x"}})", "missing field `end` at line 1 column 24"},
      {"number for record", "5", "invalid type: integer `5`, expected struct Sample at line 1 column 1"},
      {"trailing characters", R"({"count": 1, "name": "x", "enabled": true} x)",
       "trailing characters at line 1 column 44"},
      {"position on later line", "{\n  \"count\": 1,\n  \"name\": 7\n}",
       "invalid type: integer `7`, expected a string at line 3 column 11"},
      {"empty text", "", "EOF while parsing a value at line 1 column 0"},
      {"unterminated", R"({"count": 1)", "EOF while parsing an object at line 1 column 11"},
      {"missing colon", R"({"count" 1})", "expected `:` at line 1 column 10"},
      {"bad unknown value", R"({"other": [1, }, "count": 1})", "expected value at line 1 column 15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sample = json::from_text<Sample>(c.text);
    ASSERT_FALSE(sample);
    EXPECT_EQ(sample.error(), c.message);
  }
}

TEST(JsonRecordTest, ValueErrorsCarryNoPositionAndMeetKeysInByteOrder) {
  // "enabled" sorts before "name": its error comes first, whatever the text order.
  auto value = nlohmann::json::parse(R"({"name": 5, "enabled": "yes", "count": 1})");
  // nlohmann's default object is a sorted map, so the order of the text is already gone when
  // from_value walks it: count passes, enabled fails, and name, wrong as well, is not reached.
  auto sample = json::from_value<Sample>(value);
  ASSERT_FALSE(sample);
  EXPECT_EQ(sample.error(), "invalid type: string \"yes\", expected a boolean");

  auto missing = json::from_value<Sample>(nlohmann::json::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "missing field `count`");
}

// Both readers take "-0" as zero; the text reader used to refuse it as "integer `0`", contradicting itself.
TEST(JsonRecordTest, NegativeZeroIsZeroForBothReaders) {
  // -0 is an integer literal, so an unsigned field has to take it despite the minus sign, while -1
  // is refused as an invalid value.
  constexpr std::string_view text = R"({"count": -0, "name": "x", "enabled": true, "ratio": -0})";
  auto from_text = json::from_text<Sample>(text);
  auto from_value = json::from_value<Sample>(nlohmann::json::parse(text));
  ASSERT_TRUE(from_text) << from_text.error();
  ASSERT_TRUE(from_value) << from_value.error();
  EXPECT_EQ(from_text->count, 0u);
  // This compares ratio as well, but -0.0f == 0.0f holds, so a difference in the sign of zero
  // would not show.
  EXPECT_EQ(*from_text, *from_value);

  // A negative zero written as a float is still a float, refused alike by both.
  constexpr std::string_view float_text = R"({"count": -0.0, "name": "x", "enabled": true})";
  EXPECT_EQ(json::from_text<Sample>(float_text).error(),
            "invalid type: floating point `-0.0`, expected u32 at line 1 column 14");
  EXPECT_EQ(json::from_value<Sample>(nlohmann::json::parse(float_text)).error(),
            "invalid type: floating point `-0.0`, expected u32");
}

TEST(JsonRecordTest, UnknownKeysAreSkippedWhateverTheirValue) {
  // extra holds nested arrays and objects, which have to be skipped whole to reach name behind
  // them. Keys are matched by exact case: "Count" is unknown, otherwise its 9 would be a duplicate
  // of count.
  auto sample = json::from_text<Sample>(
      R"({"count": 3, "extra": {"a": [1, {"b": null}]}, "name": "x", "enabled": true, "list": [], "Count": 9})");
  ASSERT_TRUE(sample) << sample.error();
  EXPECT_EQ(sample->count, 3u);
}

TEST(JsonRecordTest, EnumAcceptsTheSingleKeyObjectForm) {
  auto sample =
      json::from_text<Sample>(R"({"count": 3, "name": "x", "enabled": true, "corner": {"center": null}})");
  ASSERT_TRUE(sample) << sample.error();
  EXPECT_EQ(sample->corner, Corner::Center);
  // TopLeft differs from the default Center, so this result can only come from the value that was
  // read.
  auto value = json::from_value<Sample>(
      nlohmann::json::parse(R"({"count": 3, "name": "x", "enabled": true, "corner": {"top-left": null}})"));
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(value->corner, Corner::TopLeft);
}

TEST(JsonRecordTest, ArrayFormReadsFieldsInOrder) {
  // Four elements reach as far as ratio; the seven fields after it are optional or have a default,
  // so the array may end there.
  auto sample = json::from_text<Sample>(R"([3, "x", true, 2.5])");
  ASSERT_TRUE(sample) << sample.error();
  EXPECT_EQ(sample->ratio, 2.5f);
  EXPECT_EQ(sample->shortcut, "Ctrl+P");

  // A short array is an error only when a required field is left: [3, "x"] stops before enabled,
  // the third, and reports its 2 elements against the 11 in the schema. In the long text the
  // twelfth element begins at column 87, and reading stops there without counting the rest.
  const ErrorCase cases[] = {
      {"ends before a required field", R"([3, "x"])",
       "invalid length 2, expected struct Sample with 11 elements at line 1 column 8"},
      {"empty", "[]", "invalid length 0, expected struct Sample with 11 elements at line 1 column 2"},
      {"too many",
       R"([3, "x", true, 1, null, null, [], "fast", "center", {"start": "a", "end": "b"}, null, 1])",
       "trailing characters at line 1 column 87"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = json::from_text<Sample>(c.text);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.message);
  }

  // A parsed array knows its size, so this reader names the full 13 instead of stopping at the
  // first surplus element.
  auto too_many = json::from_value<Sample>(nlohmann::json::parse(
      R"([3, "x", true, 1, null, null, [], "fast", "center", {"start": "a", "end": "b"}, null, 1, 2])"));
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error(), "invalid length 13, expected fewer elements in array");
}

// Optional in the object form, yet every element is needed in the array form.
struct Week {
  std::optional<Inner> first;
  std::optional<Inner> second;
  bool operator==(const Week&) const = default;
  static const json::RecordSchema<Week>& json_schema() {
    // required_in_array_form acts on arrays alone: an absent key still gives none, but a missing
    // element is an invalid length.
    static const json::RecordSchema<Week> schema(
        "Week", {
                    json::field("first", &Week::first).required_in_array_form(),
                    json::field("second", &Week::second).required_in_array_form(),
                });
    return schema;
  }
};

TEST(JsonRecordTest, FieldsRequiredOnlyInTheArrayForm) {
  auto object = json::from_text<Week>(R"({"second": null})");
  ASSERT_TRUE(object) << object.error();
  EXPECT_EQ(*object, Week{});

  auto full = json::from_text<Week>(R"([["a", "b"], null])");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->first, (Inner{"a", "b"}));

  // An explicit null counts as an element, so the length is 1 and second is the one that is
  // missing.
  auto short_text = json::from_text<Week>(R"([null])");
  ASSERT_FALSE(short_text);
  EXPECT_EQ(short_text.error(), "invalid length 1, expected struct Week with 2 elements at line 1 column 6");
  auto short_value = json::from_value<Week>(nlohmann::json::array());
  ASSERT_FALSE(short_value);
  EXPECT_EQ(short_value.error(), "invalid length 0, expected struct Week with 2 elements");
}

TEST(JsonRecordTest, WritesEveryKeyInOrderInBothStyles) {
  // Both note and hidden are empty here, yet only note appears in the output, as null; hidden is
  // omit_when_none and shows up in the second text once it is set.
  Sample sample{7,
                "a\"b",
                true,
                8.0f,
                std::nullopt,
                std::nullopt,
                {},
                Mode::Slow,
                Corner::TopRight,
                {"08:00", "16:30"},
                std::nullopt};
  EXPECT_EQ(json::to_text(sample),
            R"({"count":7,"name":"a\"b","enabled":true,"ratio":8.0,"note":null,"shortcut":null,"tags":[],)"
            R"("mode":"slow","corner":"top-right","inner":{"start":"08:00","end":"16:30"}})");
  sample.tags = {"one"};
  sample.hidden = "h";
  EXPECT_EQ(json::to_text(sample, json::Style::Pretty),
            "{\n"
            "  \"count\": 7,\n"
            "  \"name\": \"a\\\"b\",\n"
            "  \"enabled\": true,\n"
            "  \"ratio\": 8.0,\n"
            "  \"note\": null,\n"
            "  \"shortcut\": null,\n"
            "  \"tags\": [\n"
            "    \"one\"\n"
            "  ],\n"
            "  \"mode\": \"slow\",\n"
            "  \"corner\": \"top-right\",\n"
            "  \"inner\": {\n"
            "    \"start\": \"08:00\",\n"
            "    \"end\": \"16:30\"\n"
            "  },\n"
            "  \"hidden\": \"h\"\n"
            "}");
}

TEST(JsonRecordTest, WrittenTextReadsBackEqual) {
  // Values at the edges: 4294967295 is the largest u32, \x01 has to be escaped because JSON
  // forbids raw control characters in strings, and 0.1f compares equal only if its text has enough
  // digits. shortcut is none against a default that is not, so its null must be written.
  Sample sample{4294967295u, "ñ\n\t\x01", false,           0.1f,     "note", std::nullopt,
                {"a", "b"},  Mode::Fast,  Corner::TopLeft, {"", ""}, "x"};
  for (auto style : {json::Style::Compact, json::Style::Pretty}) {
    auto text = json::to_text(sample, style);
    auto read = json::from_text<Sample>(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, sample);
  }
}

TEST(JsonTextTest, ParserErrors) {
  const ErrorCase cases[] = {
      {"trailing comma in list", "[1,]", "trailing comma at line 1 column 4"},
      {"trailing comma in object", R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"missing comma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"key not a string", "{1:2}", "key must be a string at line 1 column 2"},
      {"bad literal", "nul", "EOF while parsing a value at line 1 column 3"},
      {"bad ident", "nulx", "expected ident at line 1 column 4"},
      {"leading zero", "01", "invalid number at line 1 column 2"},
      {"huge number", "1e400", "number out of range at line 1 column 5"},
      {"control character", "\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"bad escape", R"("\x")", "invalid escape at line 1 column 3"},
      {"lone surrogate", R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = json::parse(c.text);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.message);
  }
}

TEST(JsonTextTest, ParsesNumbersStringsAndNesting) {
  // 18446744073709551615 is 2^64 - 1 and still fits an unsigned integer; one more falls over to a
  // float instead of failing. The two ends of the exponent range differ: 1e-400 is too small for a
  // double and becomes zero, while 1e400 is an error.
  auto value = json::parse(R"({"u": 18446744073709551615, "i": -9223372036854775808, "f": 1.5e-7,
                              "big": 18446744073709551616, "s": "\u00e9\ud83d\ude00\/", "tiny": 1e-400})");
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ((*value)["u"].get<std::uint64_t>(), 18446744073709551615ull);
  EXPECT_EQ((*value)["i"].get<std::int64_t>(), INT64_MIN);
  EXPECT_DOUBLE_EQ((*value)["f"].get<double>(), 1.5e-7);
  EXPECT_TRUE((*value)["big"].is_number_float());
  // The escapes d83d and de00 join into one character, four bytes in UTF-8; \/ is just a slash.
  EXPECT_EQ((*value)["s"].get<std::string>(), "\xc3\xa9\xf0\x9f\x98\x80/");
  EXPECT_EQ((*value)["tiny"].get<double>(), 0.0);

  std::string deep(200, '[');
  auto too_deep = json::parse(deep);
  ASSERT_FALSE(too_deep);
  // The limit is met on the 128th bracket, so 127 levels can be open at once.
  EXPECT_EQ(too_deep.error(), "recursion limit exceeded at line 1 column 128");
}

}  // namespace
}  // namespace halcyra
