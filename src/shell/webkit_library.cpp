// The table's own definitions use the functions' names as they are, not through the table.
#define HALCYRA_WEBKIT_LIBRARY_DEFINITION
#include "shell/webkit_library.h"

#include <dlfcn.h>

#include <cstdlib>

#include "core/log.h"

namespace halcyra::webkit_library {
namespace {

constexpr std::string_view kLog = "shell";

struct Loaded {
  Functions functions;
  std::expected<void, std::string> outcome;
};

Loaded load() {
  Loaded loaded;
  // Global, as if the program were linked to it: what WebKit opens later of its own finds its symbols.
  void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    loaded.outcome = std::unexpected(std::string("Failed to open ") + kLibraryName + ": " +
                                     (reason != nullptr ? reason : "unknown error"));
    return loaded;
  }
  // Never closed: GTK keeps WebKit's types registered for the rest of the run.
#define HALCYRA_WEBKIT_LOOK_UP(name)                                                                \
  loaded.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));               \
  if (loaded.functions.name == nullptr) {                                                           \
    loaded.outcome = std::unexpected(std::string(kLibraryName) + " has no function \"" #name "\""); \
    return loaded;                                                                                  \
  }
  HALCYRA_WEBKIT_FUNCTIONS(HALCYRA_WEBKIT_LOOK_UP)
#undef HALCYRA_WEBKIT_LOOK_UP
  return loaded;
}

const Loaded& loaded() {
  static const Loaded once = load();
  return once;
}

}  // namespace

std::expected<void, std::string> open() {
  return loaded().outcome;
}

const Functions& functions() {
  const Loaded& library = loaded();
  if (!library.outcome) {
    log::error(kLog, "WebKit is needed but cannot be used", {{"error", library.outcome.error()}});
    std::abort();
  }
  return library.functions;
}

}  // namespace halcyra::webkit_library
