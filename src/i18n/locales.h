#pragma once

// The message catalogues, compiled into the program at build time from the locales/ folder. Nothing here
// touches the file system: a lookup only searches a constant table.

#include <optional>
#include <span>
#include <string_view>

namespace halcyra {

struct EmbeddedFile {
  std::string_view path;   // relative to locales/, with "/" separators, e.g. "en-US/core.ftl"
  std::string_view bytes;  // the file exactly as it was at build time (UTF-8 Fluent source)
};

struct Locales {
  // The bytes of the file at this relative path. A "\" in the path counts as "/"; otherwise the path must
  // match exactly, case included.
  static std::optional<std::string_view> get(std::string_view path);
};

namespace detail {
// Defined in the source generated from the locales/ folder.
std::span<const EmbeddedFile> embedded_locales();
}  // namespace detail

}  // namespace halcyra
