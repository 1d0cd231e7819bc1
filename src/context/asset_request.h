#pragma once

// How the window shell answers a page request of its custom protocol ("halcyra://localhost/settings")
// from the asset table: the route finds its HTML file, a missing route falls back to the start page, and
// the response carries the uncompressed bytes with their content type. Pages are sent without a
// content-security-policy header, since the program configures no policy.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/asset_table.h"

namespace halcyra::context {

// The origin under which the window shell serves the pages.
inline constexpr std::string_view kAssetScheme = "halcyra";
inline constexpr std::string_view kAssetOrigin = "halcyra://localhost";

struct AssetResponse {
  std::string path;  // the asset that answered, "/settings.html"
  std::vector<std::uint8_t> bytes;
  std::string_view content_type;
};

// Answers a request given as a full address ("halcyra://localhost/mini-panel?controls=0") or as a path
// ("/mini-panel?controls=0"). The query and fragment play no part; one trailing "/" is dropped; the path
// is percent-decoded as UTF-8 (invalid sequences become U+FFFD); then "/" + path, "/" + path + ".html",
// "/" + path + "/index.html" and finally "/index.html" are looked up. Nothing when even that is absent.
std::optional<AssetResponse> resolve_asset_request(const AssetTable& table, std::string_view request);

// The lookup path a request resolves to before the fallbacks: "settings" for "/settings/", "index.html"
// for "/" and the empty path.
std::string request_path(std::string_view request);

// Decodes %XX escapes to bytes and makes the result valid UTF-8, replacing each invalid sequence with
// U+FFFD. A "%" not followed by two hex digits stays as it is.
std::string percent_decode_lossy(std::string_view text);

// The content type of an asset, from its path's extension and, for unknown extensions, its first bytes.
// A path without an extension is served as HTML.
std::string_view content_type_for(std::string_view path, std::span<const std::uint8_t> content);

}  // namespace halcyra::context
