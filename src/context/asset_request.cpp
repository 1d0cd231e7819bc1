/*
 * Maps a page request to a stored asset and its content type. resolve_asset_request() lets
 * request_path() reduce the address to a decoded relative path, tries up to four table keys built
 * from it, and decompresses the first entry that works. content_type_for() then labels the bytes
 * by extension, falling back to their leading signature.
 */
#include "context/asset_request.h"

#include <algorithm>
#include <array>
#include <utility>

#include "i18n/utf8_lossy.h"

namespace halcyra::context {
namespace {

// Returns -1 for a character that is not a hex digit, which percent_decode_lossy() uses to
// recognise a malformed escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

std::string_view strip_origin(std::string_view request) {
  const std::size_t scheme_end = request.find("://");
  const std::size_t first_stop = request.find_first_of("/?#");
  if (scheme_end == std::string_view::npos || scheme_end > first_stop) {
    return request;
  }
  const std::size_t path_start = request.find_first_of("/?#", scheme_end + 3);
  return path_start == std::string_view::npos ? std::string_view{} : request.substr(path_start);
}

// Looks for the dot in the last path segment alone, so a folder name such as "/v1.2/page" yields
// no extension.
std::string_view extension_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

bool starts_with_bytes(std::span<const std::uint8_t> content, std::string_view magic) {
  return content.size() >= magic.size() &&
         std::equal(magic.begin(), magic.end(), content.begin(),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound requires both digits to be inside the text, so a "%" or "%4" at the end is copied
    // unchanged. "%41" becomes 4 * 16 + 1 = 65, the letter "A".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  // Repair waits until all bytes are decoded, because one UTF-8 character may be spread over
  // several escapes, as in "%C3%A9".
  return decode_utf8_lossy(bytes);
}

std::string request_path(std::string_view request) {
  std::string_view path = strip_origin(request);
  // The query is cut and the trailing slash dropped before decoding, so an escaped "%3F" or "%2F"
  // counts as part of the name and not as a delimiter.
  path = path.substr(0, path.find_first_of("?#"));
  if (path.ends_with('/')) {
    path.remove_suffix(1);
  }
  std::string decoded = percent_decode_lossy(path);
  if (decoded.empty()) {
    return "index.html";
  }
  if (decoded.front() == '/') {
    decoded.erase(0, 1);
  }
  return decoded;
}

std::optional<AssetResponse> resolve_asset_request(const AssetTable& table, std::string_view request) {
  // Appended rather than `"/" + ...`: g++ 12 at -O3 reports a false -Wrestrict for that operator.
  std::string path = "/";
  path += request_path(request);
  // Order decides which asset wins. For "/settings" the keys are "/settings", "/settings.html",
  // "/settings/index.html" and "/index.html", so an exact file comes before a page and the start
  // page is the last resort.
  const std::array<std::string, 4> candidates{path, path + ".html", path + "/index.html", "/index.html"};
  for (const std::string& candidate : candidates) {
    const AssetEntry* entry = table.find(candidate);
    if (entry == nullptr) {
      continue;
    }
    auto bytes = brotli_decompress(entry->compressed(), entry->unpacked_size);
    if (!bytes) {
      // An entry that does not decompress counts as absent; the next candidate may still answer.
      continue;
    }
    // Uses the path of the entry that answered, not the requested one: "/settings" has no
    // extension, but its entry "/settings.html" does.
    const std::string_view type = content_type_for(entry->path, *bytes);
    return AssetResponse{std::string(entry->path), std::move(*bytes), type};
  }
  return std::nullopt;
}

std::string_view content_type_for(std::string_view path, std::span<const std::uint8_t> content) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kTypes{{
      {"html", "text/html"},        {"htm", "text/html"},
      {"js", "text/javascript"},    {"mjs", "text/javascript"},
      {"css", "text/css"},          {"json", "application/json"},
      {"map", "application/json"},  {"txt", "text/plain"},
      {"xml", "application/xml"},   {"svg", "image/svg+xml"},
      {"png", "image/png"},         {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
      {"webp", "image/webp"},       {"ico", "image/vnd.microsoft.icon"},
      {"woff", "font/woff"},        {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},          {"otf", "font/otf"},
      {"wasm", "application/wasm"},
  }};
  const std::string_view extension = extension_of(path);
  if (extension.empty()) {
    return "text/html";
  }
  // The comparison is case-sensitive, and a known extension wins whatever the bytes contain. The
  // signatures below are reached just for extensions missing from the table.
  for (const auto& [known, type] : kTypes) {
    if (extension == known) {
      return type;
    }
  }
  if (starts_with_bytes(content, "\x89PNG\r\n\x1a\n")) {
    return "image/png";
  }
  if (starts_with_bytes(content, "\xFF\xD8\xFF")) {
    return "image/jpeg";
  }
  if (starts_with_bytes(content, "GIF8")) {
    return "image/gif";
  }
  if (starts_with_bytes(content, "wOF2")) {
    return "font/woff2";
  }
  if (starts_with_bytes(content, "wOFF")) {
    return "font/woff";
  }
  return "application/octet-stream";
}

}  // namespace halcyra::context
