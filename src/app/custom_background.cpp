/*
 * Copies a picked picture into the backgrounds folder: checks first, then the copy.
 * import_custom_background looks at the path, makes the folder, opens the source and judges the
 * open file again. It then hands that descriptor, not the path, to copy_into_place, so the bytes
 * copied come from the file that was checked. copy_into_place fills a temporary file through
 * copy_contents and renames it over the destination. Failures come back as text, and no state is
 * kept between calls.
 */
#include "app/custom_background.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "core/file_io.h"
#include "core/unique_fd.h"
#include "i18n/utf8_lossy.h"
#include "shell/page_requests.h"

namespace halcyra {
namespace {

constexpr std::string_view kNoSourceFile = "Selected file does not exist";
constexpr std::string_view kNotRegularFile = "Selected file is not a regular file";

// The default argument is evaluated at each call, so errno must not be disturbed between the
// failing call and this one.
std::unexpected<std::string> os_error(int error_number = errno) {
  return std::unexpected(os_error_text(error_number));
}

bool is_extension_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string picture_too_large_text() {
  return fmt::format("Selected file is larger than {} MiB", kMaxBackgroundPictureBytes >> 20);
}

// Both descriptors must be blocking: EAGAIN would end the copy as an error, since only EINTR is
// retried.
std::expected<void, std::string> copy_contents(int from, int to) {
  std::array<char, 64 * 1024> buffer{};
  std::uint64_t copied = 0;
  while (true) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return os_error();
    }
    if (got == 0) {
      return {};
    }
    // A file that grows while it is copied is refused all the same.
    copied += static_cast<std::uint64_t>(got);
    // Counted before the chunk is written, so the output never passes the limit; a picture of
    // exactly the limit is accepted.
    if (copied > kMaxBackgroundPictureBytes) {
      return std::unexpected(picture_too_large_text());
    }
    std::size_t offset = 0;
    // write() may take less than it was given: if 40000 of 65536 bytes go out, the next round
    // sends the other 25536 from offset 40000.
    while (offset < static_cast<std::size_t>(got)) {
      const ssize_t put = ::write(to, buffer.data() + offset, static_cast<std::size_t>(got) - offset);
      if (put < 0) {
        if (errno == EINTR) {
          continue;
        }
        return os_error();
      }
      offset += static_cast<std::size_t>(put);
    }
  }
}

// Writes the opened source to `destination` through a temporary file in the same folder.
std::expected<void, std::string> copy_into_place(int source, const std::filesystem::path& destination) {
  // mkostemp puts the real name into `pattern`, which the rename and the unlink below then use.
  // Staying in the destination's folder keeps the rename on one file system.
  std::string pattern = (destination.parent_path() / ".custom-import-XXXXXX").string();
  UniqueFd temporary(::mkostemp(pattern.data(), O_CLOEXEC));
  if (temporary.get() < 0) {
    return os_error();
  }
  // Each later step runs only while `copied` holds success, so the first error is the one
  // reported. The fsync comes before the rename so that the final name does not point to data
  // still unwritten.
  auto copied = copy_contents(source, temporary.get());
  if (copied && ::fsync(temporary.get()) != 0) {
    copied = os_error();
  }
  // Closed by hand because close() can still report a failed write, which must stop the rename.
  if (copied && ::close(temporary.release()) != 0) {
    copied = os_error();
  }
  if (copied && ::rename(pattern.c_str(), destination.c_str()) != 0) {
    copied = os_error();
  }
  if (!copied) {
    ::unlink(pattern.c_str());
  }
  return copied;
}

}  // namespace

std::string background_extension(const std::filesystem::path& source) {
  const std::string extension = source.filename().extension().string();
  // The library's extension keeps its dot; a name such as ".png" has none at all.
  if (extension.size() < 2 || extension.size() > 11) {
    // The size counts the dot: "photo." gives "." (1) and an extension of 11 letters gives 12, so
    // both end here.
    return "jpg";
  }
  const std::string_view text = std::string_view(extension).substr(1);
  for (char c : text) {
    if (!is_extension_character(c)) {
      return "jpg";
    }
  }
  return std::string(text);
}

std::expected<std::string, std::string> import_custom_background(const std::filesystem::path& source,
                                                                 const std::filesystem::path& data_dir) {
  // stat() follows links, so a link to a regular file is accepted.
  struct stat looked {};
  if (::stat(source.c_str(), &looked) != 0) {
    return std::unexpected(std::string(kNoSourceFile));
  }
  if (S_ISDIR(looked.st_mode)) {
    return os_error(EISDIR);
  }
  if (!S_ISREG(looked.st_mode)) {
    return std::unexpected(std::string(kNotRegularFile));
  }

  const std::filesystem::path folder = data_dir / kBackgroundsFolder;
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) {
    return os_error(made.value());
  }
  const std::filesystem::path destination = folder / ("custom." + background_extension(source));
  // Only the answer is made valid UTF-8; the system calls below keep using the path's original
  // bytes.
  const std::string answer = decode_utf8_lossy(destination.string());

  // Non-blocking, so that a file swapped for a pipe after the look above cannot hold the open; what is
  // opened is checked again.
  UniqueFd opened(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (opened.get() < 0) {
    return os_error();
  }
  struct stat held {};
  if (::fstat(opened.get(), &held) != 0) {
    return os_error();
  }
  if (!S_ISREG(held.st_mode)) {
    return std::unexpected(std::string(kNotRegularFile));
  }
  // Refuses a large file before any temporary file is made; copy_contents still counts what it
  // really reads.
  if (static_cast<std::uint64_t>(held.st_size) > kMaxBackgroundPictureBytes) {
    return std::unexpected(picture_too_large_text());
  }
  // The stored background picked again: copying it onto itself would gain nothing.
  struct stat current {};
  // Device and inode together identify a file, so this also matches when the source is a link to
  // the stored copy. If stat() fails, as on a first import, the copy goes ahead.
  if (::stat(destination.c_str(), &current) == 0 && current.st_dev == held.st_dev &&
      current.st_ino == held.st_ino) {
    return answer;
  }
  // The flag was only needed for the open; it is cleared because copy_contents expects blocking
  // reads.
  const int flags = ::fcntl(opened.get(), F_GETFL);
  if (flags >= 0) {
    ::fcntl(opened.get(), F_SETFL, flags & ~O_NONBLOCK);
  }
  if (auto copied = copy_into_place(opened.get(), destination); !copied) {
    return std::unexpected(copied.error());
  }
  return answer;
}

}  // namespace halcyra
