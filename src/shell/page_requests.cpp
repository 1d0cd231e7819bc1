/*
 * Builds and takes apart addresses of our own origin, picks out links meant for the URL opener,
 * and answers requests for background pictures with a file's bytes. An address goes through
 * own_request_path first; the path it returns, still percent-encoded, is what
 * serve_user_background expects. That function decodes and resolves the path, checks where it
 * lies, then opens and reads the file under a size bound and names its type from its first bytes.
 * Nothing is kept between calls, and a refusal comes back as a value.
 */
#include "shell/page_requests.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "core/file_io.h"
#include "core/text.h"

namespace halcyra {
namespace {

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
  // RIFF is a shared container: a 4-byte tag, a 4-byte length, then the form type at offset 8. A
  // WAV file has the same start and falls through here.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") {
    return "image/webp";
  }
  if (bytes.starts_with("BM")) {
    return "image/bmp";
  }
  return std::nullopt;
}

std::string picture_too_large() {
  // The shift turns bytes into MiB: 52,428,800 >> 20 is 50.
  return fmt::format("the background picture is larger than {} MiB", kMaxBackgroundPictureBytes >> 20);
}

// Compares whole path components, so "/data/backgrounds" does not match
// "/data/backgrounds-old/a.png". Both paths must already be canonical, because ".." would count as
// an ordinary name.
bool is_inside(const std::filesystem::path& folder, const std::filesystem::path& file) {
  auto folder_part = folder.begin();
  auto file_part = file.begin();
  for (; folder_part != folder.end(); ++folder_part, ++file_part) {
    if (file_part == file.end() || *folder_part != *file_part) {
      return false;
    }
  }
  // With nothing left over, the file is the folder itself, which is not inside it.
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
  constexpr std::string_view prefix = kPageOrigin;
  // Only the origin is compared without regard to case; the path keeps its own.
  if (uri.size() < prefix.size() || to_lower_ascii(uri.substr(0, prefix.size())) != prefix) {
    return std::nullopt;
  }
  std::string_view rest = uri.substr(prefix.size());
  if (!rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#') {
    return std::nullopt;
  }
  const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  return std::string(path.empty() ? std::string_view("/") : path);
}

bool is_own_origin(std::string_view uri) {
  return own_request_path(uri).has_value();
}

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

bool is_user_background_request(std::string_view request_path) {
  return request_path.starts_with(kUserBackgroundRoute);
}

std::expected<ServedFile, std::string> serve_user_background(
    std::string_view request_path, const std::filesystem::path& backgrounds_folder) {
  if (!is_user_background_request(request_path)) {
    return std::unexpected("not a background picture address");
  }
  // The route's last slash belongs to the prefix, so the picture's path needs its own:
  // "/__user-background/%2Fhome%2Fa.png" gives "/home/a.png".
  const std::filesystem::path requested =
      context::percent_decode_lossy(request_path.substr(kUserBackgroundRoute.size()));
  if (!requested.is_absolute()) {
    return std::unexpected("a background picture is named by its full path");
  }
  std::error_code error;
  // Both sides are resolved, or a folder reached through a link would never match its own files.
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
  // Asks the descriptor, not the path, so the answer is about the file actually opened. From here
  // on, every return must close it.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::unexpected("the background picture is not a regular file");
  }
  if (static_cast<std::uint64_t>(info.st_size) > kMaxBackgroundPictureBytes) {
    ::close(fd);
    return std::unexpected(picture_too_large());
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::array<char, 64 * 1024> buffer{};
  while (true) {
    // A file that grows while it is read stops at the bound all the same.
    const std::size_t room = kMaxBackgroundPictureBytes + 1 - bytes.size();
    ssize_t got = ::read(fd, buffer.data(), std::min(buffer.size(), room));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      // Saved first, since close may change errno.
      int read_error = errno;
      ::close(fd);
      return std::unexpected(os_error_text(read_error));
    }
    if (got == 0) {
      break;
    }
    bytes.append(buffer.data(), static_cast<std::size_t>(got));
    if (bytes.size() > kMaxBackgroundPictureBytes) {
      ::close(fd);
      return std::unexpected(picture_too_large());
    }
  }
  ::close(fd);
  ServedFile served;
  served.path = file.string();
  // Must come before the bytes are moved out below.
  served.content_type = std::string(sniff_picture(bytes).value_or("application/octet-stream"));
  served.bytes = std::move(bytes);
  return served;
}

}  // namespace halcyra
