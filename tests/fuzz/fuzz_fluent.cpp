// A message catalogue: it parses completely or not at all, and every message of one that parses formats
// with and without its arguments. A first line "# <tag>" is also read as a language tag, as the settings
// name one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text.h"
#include "fuzz_support.h"
#include "i18n/fluent.h"
#include "i18n/language_identifier.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halcyra::fuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halcyra;
  const auto text = fuzz::text_of(data, size);

  const auto first_line = text.substr(0, text.find('\n'));
  if (first_line.starts_with("# ")) {
    if (auto tag = LanguageIdentifier::parse(first_line.substr(2))) {
      // A tag's own text is a tag that reads the same.
      auto again = LanguageIdentifier::parse(tag->to_string());
      FUZZ_CHECK(again && again->to_string() == tag->to_string(), tag->to_string());
    }
  }

  auto resource = fluent::Resource::parse(text);
  if (!resource) {
    return 0;
  }
  fluent::Bundle bundle({});
  (void)bundle.add_resource(*resource);
  const fluent::Arguments arguments{{"name", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"}, {"count", "3"}};
  for (const auto& message : resource->messages()) {
    FUZZ_CHECK(!message.id.empty(), text);
    const fluent::Pattern* pattern = bundle.get_message(message.id);
    FUZZ_CHECK(pattern != nullptr, message.id);
    std::vector<std::string> errors;
    const std::string with_arguments = bundle.format_pattern(*pattern, arguments, errors);
    errors.clear();
    const std::string without = bundle.format_pattern(*pattern, {}, errors);
    // Every placeable without its argument is reported.
    std::size_t placeables = 0;
    for (const auto& element : *pattern) {
      placeables += std::holds_alternative<fluent::VariableReference>(element) ? 1 : 0;
    }
    FUZZ_CHECK(errors.size() == placeables, message.id);
    if (is_valid_utf8(text)) {
      FUZZ_CHECK(is_valid_utf8(with_arguments) && is_valid_utf8(without), message.id);
    }
  }
  return 0;
}
