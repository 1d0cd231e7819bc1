#include "core/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>

#include "core/text.h"
#include "core/unique_fd.h"

namespace halcyra {
namespace {

std::unexpected<std::string> os_error(int error_number = errno) {
  return std::unexpected(os_error_text(error_number));
}

std::expected<void, std::string> write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return os_error();
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kTemporaryLetters = 8;
constexpr std::string_view kTemporaryAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

std::string temporary_suffix() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::string suffix(kTemporaryMark);
  for (std::size_t i = 0; i < kTemporaryLetters; ++i) {
    suffix += kTemporaryAlphabet[random() % kTemporaryAlphabet.size()];
  }
  return suffix;
}

// As many links in a row as the kernel follows before it answers ELOOP.
constexpr int kMaxLinkHops = 40;

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : ".";
}

// The file that `path` finally names: each link on the way is read, and a relative target is taken
// against the folder that holds its link, as the kernel does. A path that is no link, or whose last link
// points at nothing, is the answer as it stands.
std::expected<std::filesystem::path, std::string> resolve_links(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
    if (length < 0) {
      if (errno == EINVAL || errno == ENOENT) {
        return current;
      }
      return os_error();
    }
    if (static_cast<std::size_t>(length) == sizeof target) {
      return os_error(ENAMETOOLONG);
    }
    std::filesystem::path next(std::string(target, static_cast<std::size_t>(length)));
    current = next.is_absolute() ? next : folder_of(current) / next;
  }
  return os_error(ELOOP);
}

}  // namespace

std::string os_error_text(int error_number) {
  char buffer[256];
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view contents) {
  // A linked file stays linked: the new contents replace the file the links name, in its own folder.
  auto resolved = resolve_links(path);
  if (!resolved) {
    return std::unexpected(std::move(resolved.error()));
  }
  const std::filesystem::path& target = *resolved;
  const std::filesystem::path folder = folder_of(target);
  // Only the folders of the path as given are made. Those of a link's target are someone else's (a folder
  // that is not mounted yet, say), and the write fails instead.
  if (target == path) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      return std::unexpected(os_error_text(ec.value()));
    }
  }

  // Keep the permissions of the file being replaced; new files are the user's alone.
  mode_t mode = 0600;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  }

  std::filesystem::path temporary = target;
  temporary += temporary_suffix();
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (fd.get() < 0) {
    return os_error();
  }
  auto fail = [&](int error_number) {
    ::unlink(temporary.c_str());
    return os_error(error_number);
  };
  if (auto written = write_all(fd.get(), contents); !written) {
    ::unlink(temporary.c_str());
    return written;
  }
  if (::fsync(fd.get()) != 0) {
    return fail(errno);
  }
  if (::close(fd.release()) != 0) {
    return fail(errno);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    return fail(errno);
  }
  // Make the rename itself durable.
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) {
    ::fsync(dir.get());
  }
  return {};
}

std::size_t remove_abandoned_temporaries(const std::filesystem::path& path) {
  // The temporaries of a linked file lie beside the file the links name.
  const std::filesystem::path target = resolve_links(path).value_or(path);
  const std::string prefix = target.filename().string() + std::string(kTemporaryMark);
  const std::filesystem::path folder = folder_of(target);
  std::error_code ec;
  std::size_t removed = 0;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + kTemporaryLetters || !name.starts_with(prefix) ||
        name.find_first_not_of(kTemporaryAlphabet, prefix.size()) != std::string::npos) {
      continue;
    }
    std::error_code symlink_ec;
    if (it->is_regular_file(symlink_ec) && ::unlink(it->path().c_str()) == 0) {
      ++removed;
    }
  }
  return removed;
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // Non-blocking, so that opening a named pipe with no writer or a device answers at once; the checks
  // below then refuse them before anything is read.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    return os_error();
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return os_error();
  }
  if (S_ISDIR(info.st_mode)) {
    return os_error(EISDIR);
  }
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(std::string(kNotARegularFile));
  }
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
    return os_error(EFBIG);
  }
  std::string contents;
  contents.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    // One byte past the limit is enough to know that a file grew beyond it.
    const std::size_t wanted = std::min(sizeof buffer, max_bytes - contents.size() + 1);
    ssize_t got = ::read(fd.get(), buffer, wanted);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return os_error();
    }
    if (got == 0) {
      break;
    }
    contents.append(buffer, static_cast<std::size_t>(got));
    if (contents.size() > max_bytes) {
      return os_error(EFBIG);
    }
  }
  return contents;
}

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path,
                                                       std::size_t max_bytes) {
  auto contents = read_file(path, max_bytes);
  if (contents && !is_valid_utf8(*contents)) {
    return std::unexpected(os_error_text(EILSEQ));
  }
  return contents;
}

std::expected<bool, std::string> file_exists(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    return true;
  }
  if (errno != ENOENT) {
    return os_error();
  }
  // stat() answers the same for a link whose target is missing; that is a file that is there, only not
  // reachable now, and must not pass for an absent one.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
    return false;
  }
  auto target = resolve_links(path);
  if (!target) {
    return std::unexpected(std::move(target.error()));
  }
  return std::unexpected(path.string() + " is a link to " + target->string() + ", which does not exist");
}

}  // namespace halcyra
