#pragma once

// How the pages are served. Every window shows a page of our own origin, halcyra://localhost, answered
// from the embedded assets: the route's path is looked up unchanged, then with ".html", then with
// "/index.html", and anything else falls back to "/index.html". One further route serves a picture that
// the user imported as a break background, and only from the data folder's "backgrounds" folder.
//
// Nothing here knows GTK; the shell's scheme handler turns the answers into responses.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace halcyra {

// Where the pages' files come from (the embedded asset table in the program, a fake in tests).
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The uncompressed bytes stored under this exact absolute path, or none.
  virtual std::optional<std::string> get(std::string_view path) const = 0;
  // Called once while the shell starts, after the declared windows exist.
  virtual void setup() const {}
};

inline constexpr std::string_view kPageScheme = "halcyra";
inline constexpr std::string_view kPageOrigin = "halcyra://localhost";
// The route of imported background pictures: this prefix, then the picture's full path, percent-encoded.
inline constexpr std::string_view kUserBackgroundRoute = "/__user-background/";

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

// Percent-decodes and then replaces every invalid UTF-8 sequence with U+FFFD. Malformed escapes such
// as "%zz" stay as they are.
std::string percent_decode_lossy(std::string_view text);

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string to_valid_utf8_lossy(std::string_view bytes);

struct ServedFile {
  std::string path;  // the asset or file that answered
  std::string content_type;
  std::string bytes;
};

// The content type of a served file, from its name's extension and, where that says nothing, from
// its first bytes. Scripts are "text/javascript"; a name without an extension is HTML.
std::string content_type_for(std::string_view path, std::string_view bytes);

// Answers a request of our origin from the assets, by the lookup order above. The error says why
// nothing answers (no "/index.html" to fall back to, or an address of another origin).
std::expected<ServedFile, std::string> resolve_page_request(std::string_view uri, const AssetSource& assets);

// Whether a request path (as own_request_path gives it) is one of the background route.
bool is_user_background_request(std::string_view request_path);

// Answers a request of the background route: the picture's full path is decoded from the address and
// must, after resolving every link, be a regular file inside the real path of `backgrounds_folder`.
// The file is opened read-only. Only raster pictures are served as such; any other file comes back as
// opaque bytes, so nothing from that folder can run as a page of ours.
std::expected<ServedFile, std::string> serve_user_background(std::string_view request_path,
                                                             const std::filesystem::path& backgrounds_folder);

}  // namespace halcyra
