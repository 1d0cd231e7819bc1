// Requests of the program's own scheme: the address's path, its percent-decoding, the page it resolves to
// in the embedded table, and the route of imported background pictures, which must never serve a file
// outside its folder.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "context/asset_request.h"
#include "context/embedded_data.h"
#include "core/text.h"
#include "fuzz_support.h"
#include "shell/page_requests.h"

namespace {

const halcyra::context::AssetTable* g_table = nullptr;
std::filesystem::path g_root;
std::filesystem::path g_backgrounds;  // a private folder with one picture

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halcyra::fuzz::quiet();
  static const halcyra::context::AssetTable table(halcyra::context::embedded_asset_table_data());
  g_table = &table;
  std::string root = (std::filesystem::temp_directory_path() / "halcyra-fuzz-XXXXXX").string();
  if (::mkdtemp(root.data()) == nullptr) {
    std::abort();
  }
  g_root = root;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
  });
  g_backgrounds = g_root / "backgrounds";
  std::filesystem::create_directory(g_backgrounds);
  std::ofstream(g_backgrounds / "sea.png") << "\x89PNG\r\n\x1a\n";
  // Next to the folder, with a name that shares its prefix: never served.
  std::filesystem::create_directory(g_root / "backgrounds-other");
  std::ofstream(g_root / "backgrounds-other" / "secret.png") << "\x89PNG\r\n\x1a\n";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halcyra;
  const auto text = fuzz::text_of(data, size);

  const std::string decoded = context::percent_decode_lossy(text);
  FUZZ_CHECK(is_valid_utf8(decoded), decoded);
  if (text.find('%') == std::string_view::npos && is_valid_utf8(text)) {
    FUZZ_CHECK(decoded == text, decoded);
  }

  // The start page answers whatever else is missing.
  auto response = context::resolve_asset_request(*g_table, text);
  FUZZ_CHECK(response.has_value(), text);
  auto stored = g_table->get(response->path);
  FUZZ_CHECK(stored && *stored == response->bytes, response->path);
  (void)context::request_path(text);

  (void)is_link_for_opener(text);
  if (auto path = own_request_path(text)) {
    FUZZ_CHECK(path->starts_with('/'), *path);
    if (is_user_background_request(*path)) {
      if (auto served = serve_user_background(*path, g_backgrounds)) {
        FUZZ_CHECK(
            std::filesystem::path(served->path).parent_path() == std::filesystem::canonical(g_backgrounds),
            served->path);
      }
    }
  }
  if (is_user_background_request(text)) {
    if (auto served = serve_user_background(text, g_backgrounds)) {
      FUZZ_CHECK(served->path.starts_with(std::filesystem::canonical(g_backgrounds).string() + "/"),
                 served->path);
    }
  }
  return 0;
}
