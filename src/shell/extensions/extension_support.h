#pragma once

// Small helpers shared by the extensions' command bodies.

#include <string_view>

namespace halcyra {

// The log target of the extensions, the program's library target.
inline constexpr std::string_view kExtensionLog = "halcyra_lib";

}  // namespace halcyra

// Reads one argument (or any std::expected) and returns its error text from the body when it failed.
#define HALCYRA_TRY(name, expr)           \
  auto name = (expr);                     \
  if (!name) {                            \
    return std::unexpected(name.error()); \
  }

// The same for a step without a value.
#define HALCYRA_TRY_VOID(expr)                       \
  do {                                               \
    if (auto step_result_ = (expr); !step_result_) { \
      return std::unexpected(step_result_.error());  \
    }                                                \
  } while (false)
