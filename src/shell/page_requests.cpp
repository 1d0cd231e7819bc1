#include "shell/page_requests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "core/file_io.h"
#include "core/text.h"

namespace halcyra {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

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

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view text) {
  auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length;
  if (lead < 0x80) {
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  return is_valid_utf8(text.substr(0, length)) ? length : 0;
}

std::string_view extension_of(std::string_view path) {
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return {};
  }
  return name.substr(dot + 1);
}

struct TypeByExtension {
  std::string_view extension;
  std::string_view content_type;
};

constexpr std::array<TypeByExtension, 20> kTypes{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/vnd.microsoft.icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
}};

// The raster picture formats by their first bytes.
std::optional<std::string_view> sniff_picture(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1A\n")) {
    return "image/png";
  }
  if (bytes.starts_with("\xFF\xD8\xFF")) {
    return "image/jpeg";
  }
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) {
    return "image/gif";
  }
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") {
    return "image/webp";
  }
  if (bytes.starts_with("BM")) {
    return "image/bmp";
  }
  return std::nullopt;
}

bool looks_like_html(std::string_view bytes) {
  auto start = to_lower_ascii(trim(bytes.substr(0, 64)));
  return start.starts_with("<!doctype html") || start.starts_with("<html");
}

bool is_inside(const std::filesystem::path& folder, const std::filesystem::path& file) {
  auto folder_part = folder.begin();
  auto file_part = file.begin();
  for (; folder_part != folder.end(); ++folder_part, ++file_part) {
    if (file_part == file.end() || *folder_part != *file_part) {
      return false;
    }
  }
  return file_part != file.end();
}

}  // namespace

std::string page_url(std::string_view route) {
  std::string url(kPageOrigin);
  if (!route.starts_with('/')) {
    url += '/';
  }
  url += route;
  return url;
}

std::optional<std::string> own_request_path(std::string_view uri) {
  // "halcyra://localhost" must be followed by the end, or by a path, query or fragment; a longer host
  // such as "halcyra://localhost.example" is another origin.
  const std::string prefix = std::string(kPageScheme) + "://localhost";
  if (uri.size() < prefix.size() || to_lower_ascii(uri.substr(0, prefix.size())) != prefix) {
    return std::nullopt;
  }
  std::string_view rest = uri.substr(prefix.size());
  if (!rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#') {
    return std::nullopt;
  }
  auto end = rest.find_first_of("?#");
  std::string path(rest.substr(0, end));
  if (path.empty()) {
    path = "/";
  }
  return path;
}

bool is_own_origin(std::string_view uri) { return own_request_path(uri).has_value(); }

bool is_link_for_opener(std::string_view uri) {
  const auto scheme_end = uri.find(':');
  if (scheme_end == std::string_view::npos) {
    return false;
  }
  const auto scheme = to_lower_ascii(uri.substr(0, scheme_end));
  const auto rest = uri.substr(scheme_end + 1);
  if (scheme == "http" || scheme == "https") {
    return rest.starts_with("//") && rest.size() > 2;
  }
  return (scheme == "mailto" || scheme == "tel") && !rest.empty();
}

std::string to_valid_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto length = utf8_sequence_length(bytes.substr(i));
    if (length == 0) {
      out += kReplacement;
      ++i;
      // A broken sequence counts once: skip the continuation bytes that belonged to it.
      while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) {
        ++i;
      }
      continue;
    }
    out.append(bytes.substr(i, length));
    i += length;
  }
  return out;
}

std::string percent_decode_lossy(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        raw += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    raw += text[i];
  }
  return to_valid_utf8_lossy(raw);
}

std::string content_type_for(std::string_view path, std::string_view bytes) {
  auto extension = to_lower_ascii(extension_of(path));
  if (extension.empty()) {
    return "text/html";
  }
  for (const auto& entry : kTypes) {
    if (entry.extension == extension) {
      return std::string(entry.content_type);
    }
  }
  if (auto picture = sniff_picture(bytes)) {
    return std::string(*picture);
  }
  if (looks_like_html(bytes)) {
    return "text/html";
  }
  return "application/octet-stream";
}

std::expected<ServedFile, std::string> resolve_page_request(std::string_view uri, const AssetSource& assets) {
  auto request_path = own_request_path(uri);
  if (!request_path) {
    return std::unexpected(fmt::format("not an address of this program: {}", uri));
  }
  std::string_view path = *request_path;
  if (path.ends_with('/')) {
    path.remove_suffix(1);
  }
  std::string decoded = percent_decode_lossy(path);
  if (decoded.empty()) {
    decoded = "index.html";
  } else if (decoded.starts_with('/')) {
    decoded.erase(0, 1);
  }
  const std::string candidates[] = {"/" + decoded, "/" + decoded + ".html", "/" + decoded + "/index.html",
                                    "/index.html"};
  for (const auto& candidate : candidates) {
    if (auto bytes = assets.get(candidate)) {
      ServedFile file;
      file.content_type = content_type_for(candidate, *bytes);
      file.path = candidate;
      file.bytes = std::move(*bytes);
      return file;
    }
  }
  return std::unexpected(fmt::format("no page answers {} and there is no /index.html", *request_path));
}

bool is_user_background_request(std::string_view request_path) {
  return request_path.starts_with(kUserBackgroundRoute);
}

std::expected<ServedFile, std::string> serve_user_background(std::string_view request_path,
                                                             const std::filesystem::path& backgrounds_folder) {
  if (!is_user_background_request(request_path)) {
    return std::unexpected("not a background picture address");
  }
  const std::filesystem::path requested = percent_decode_lossy(request_path.substr(kUserBackgroundRoute.size()));
  if (!requested.is_absolute()) {
    return std::unexpected("a background picture is named by its full path");
  }
  std::error_code error;
  auto folder = std::filesystem::canonical(backgrounds_folder, error);
  if (error) {
    return std::unexpected(fmt::format("the backgrounds folder is not available: {}", error.message()));
  }
  auto file = std::filesystem::canonical(requested, error);
  if (error) {
    return std::unexpected(fmt::format("no such background picture: {}", error.message()));
  }
  if (!is_inside(folder, file)) {
    return std::unexpected("the picture is not inside the backgrounds folder");
  }
  // The checked real path is opened without following a link that may have replaced it since, and
  // without blocking on a FIFO; only then is it checked to be a regular file.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    return std::unexpected(os_error_text(errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::unexpected("the background picture is not a regular file");
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::array<char, 64 * 1024> buffer{};
  while (true) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      int read_error = errno;
      ::close(fd);
      return std::unexpected(os_error_text(read_error));
    }
    if (got == 0) {
      break;
    }
    bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  ServedFile served;
  served.path = file.string();
  served.content_type = std::string(sniff_picture(bytes).value_or("application/octet-stream"));
  served.bytes = std::move(bytes);
  return served;
}

}  // namespace halcyra
