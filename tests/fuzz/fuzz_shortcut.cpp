// Shortcut texts as the desktop grabs them: what parses has a key and known modifiers, and case does not
// matter.

#include <cstddef>
#include <cstdint>
#include <string>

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
  return 0;
}
