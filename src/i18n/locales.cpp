/*
 * Finds an embedded catalogue by scanning the table for the normalised path; the result views the
 * table's bytes, not a copy.
 */
#include "i18n/locales.h"

#include <algorithm>
#include <string>

namespace halcyra {

std::optional<std::string_view> Locales::get(std::string_view path) {
  std::string normalized(path);
  std::ranges::replace(normalized, '\\', '/');
  for (const EmbeddedFile& file : detail::embedded_locales()) {
    if (file.path == normalized) {
      return file.bytes;
    }
  }
  return std::nullopt;
}

}  // namespace halcyra
