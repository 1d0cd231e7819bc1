// Shortcut texts as the settings store them and the desktop grabs them: cleaning is idempotent, what is
// stored parses, and case does not matter.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/shortcuts.h"
#include "core/text.h"
#include "fuzz_support.h"
#include "shell/extensions/global_shortcut.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halcyra::fuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halcyra;
  const auto text = fuzz::text_of(data, size);

  if (auto accelerator = parse_accelerator(text)) {
    FUZZ_CHECK(!accelerator->key.empty(), text);
    FUZZ_CHECK((accelerator->modifiers & ~0x0F) == 0, text);
    const std::string gtk = accelerator->gtk_text();
    FUZZ_CHECK(gtk.ends_with(accelerator->key), gtk);
    auto lower = parse_accelerator(to_lower_ascii(text));
    FUZZ_CHECK(lower && *lower == *accelerator, text);
  }

  if (auto stored = normalize_shortcut_input(text); stored && *stored) {
    FUZZ_CHECK(parse_accelerator(**stored).has_value(), **stored);
    auto again = normalize_shortcut_input(**stored);
    FUZZ_CHECK(again && *again == *stored, **stored);
  }
  return 0;
}
