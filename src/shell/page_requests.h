#pragma once

// What the shell's own scheme serves besides the embedded pages. Every window shows a page of our own
// origin, halcyra://localhost; the pages come from the asset table (context/asset_request.h resolves a
// route to its file). One further route serves a picture that the user imported as a break background,
// and only from the data folder's "backgrounds" folder.
//
// Nothing here knows GTK; the shell's scheme handler turns the answers into responses.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "context/asset_request.h"

namespace halcyra {

inline constexpr std::string_view kPageScheme = context::kAssetScheme;
inline constexpr std::string_view kPageOrigin = context::kAssetOrigin;
// The route of imported background pictures: this prefix, then the picture's full path, percent-encoded.
inline constexpr std::string_view kUserBackgroundRoute = "/__user-background/";
// The largest background picture imported or served. A picture is read whole into memory each time a
// break window shows it (once per screen), so a picture of hundreds of megabytes would stall the main
// loop for seconds at every break; no real photograph comes near this.
inline constexpr std::uint64_t kMaxBackgroundPictureBytes = 50ULL * 1024 * 1024;

// The address of a route of ours: "/settings" -> "halcyra://localhost/settings".
std::string page_url(std::string_view route);

// Whether an address belongs to our origin (scheme and host exactly; any path, query and fragment).
bool is_own_origin(std::string_view uri);

// The path part of an address of our origin, without query and fragment, still percent-encoded; none
// for any other address.
std::optional<std::string> own_request_path(std::string_view uri);

// Whether an address is one that a followed link hands to the URL opener: a web page (http, https), an
// e-mail address (mailto) or a telephone number (tel).
bool is_link_for_opener(std::string_view uri);

struct ServedFile {
  std::string path;  // the file that answered
  std::string content_type;
  std::string bytes;
};

// Whether a request path (as own_request_path gives it) is one of the background route.
bool is_user_background_request(std::string_view request_path);

// Answers a request of the background route: the picture's full path is decoded from the address and
// must, after resolving every link, be a regular file inside the real path of `backgrounds_folder`.
// The file is opened read-only, and refused when larger than kMaxBackgroundPictureBytes. Only raster pictures
// are served as such; any other file comes back as opaque bytes, so nothing from that folder can run as a
// page of ours.
std::expected<ServedFile, std::string> serve_user_background(std::string_view request_path,
                                                             const std::filesystem::path& backgrounds_folder);

}  // namespace halcyra
