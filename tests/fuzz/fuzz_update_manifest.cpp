// The update information fetched from the update server, and the minisign signature it carries for
// this build.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "updater/minisign.h"
#include "updater/update_manifest.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halcyra::fuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halcyra;
  const auto text = fuzz::text_of(data, size);
  (void)updater::parse_minisign_signature(text);
  auto manifest = updater::parse_update_manifest(text);
  if (!manifest) {
    return 0;
  }
  // The version as published parses to the version read.
  auto version = SemVer::parse(manifest->version_text);
  FUZZ_CHECK(version && *version == manifest->version, manifest->version_text);
  for (const auto& [platform, artifact] : manifest->platforms) {
    (void)updater::parse_minisign_signature(artifact.signature);
  }
  return 0;
}
