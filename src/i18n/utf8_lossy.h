#pragma once

#include <string>
#include <string_view>

namespace halcyra {

// The bytes as UTF-8 text, each ill-formed part replaced by U+FFFD. A maximal prefix of a valid sequence
// that breaks off becomes one replacement character, any other bad byte one each (the practice the
// Unicode standard recommends), so "\xE2\x81" gives one U+FFFD and "\xC0\xAF" two.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace halcyra
