#include <fmt/format.h>

#include "app/minidump.h"

namespace halcyra {

// Minidumps hold the processor's register layout, and only the x86-64 one is written; elsewhere a crash
// is still reported, without a dump.
std::expected<Minidump, std::string> write_minidump(const CrashDetails& crash, const PersonalDataFilter&) {
  return std::unexpected(
      fmt::format("no minidump of process {}: this processor is not supported", crash.pid));
}

std::string elf_build_id(const std::string&) {
  return {};
}

}  // namespace halcyra
