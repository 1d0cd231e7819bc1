#include "updater/executable_install.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "core/file_io.h"
#include "core/unique_fd.h"

namespace halcyra::updater {
namespace {

std::unexpected<std::string> os_failure(std::string_view what, const std::filesystem::path& path, int error) {
  return std::unexpected(fmt::format("{} `{}`: {}", what, path.string(), os_error_text(error)));
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes,
                                           const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return os_failure("could not write", path, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, std::string> sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return os_failure("could not open", folder, errno);
  }
  UniqueFd closer(fd);
  if (::fsync(fd) != 0) {
    return os_failure("could not sync", folder, errno);
  }
  return {};
}

}  // namespace

std::expected<PrivateFolder, std::string> PrivateFolder::create(const std::filesystem::path& root) {
  std::error_code ec;
  std::filesystem::create_directories(root.parent_path(), ec);
  if (ec) {
    return os_failure("could not create", root.parent_path(), ec.value());
  }
  if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
    return os_failure("could not create", root, errno);
  }
  struct stat info {};
  if (::lstat(root.c_str(), &info) != 0) {
    return os_failure("could not inspect", root, errno);
  }
  // Anyone who could write here could swap the download between its check and its install.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0700) {
    return std::unexpected(
        fmt::format("refused the download folder `{}`: it must be a folder of the user's own with mode 0700",
                    root.string()));
  }
  // A download that a crash or a kill interrupted is never taken up again; without this it would stay
  // in the cache for good. Only one installation runs at a time, so every folder here is a leftover.
  for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
    if (entry.path().filename().string().starts_with("download-")) {
      std::error_code ignored;
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
  std::string pattern = (root / "download-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return os_failure("could not create a folder in", root, errno);
  }
  return PrivateFolder(std::filesystem::path(pattern));
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept : m_path(std::move(other.m_path)) {
  other.m_path.clear();
}

PrivateFolder::~PrivateFolder() {
  if (!m_path.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
}

std::expected<void, std::string> install_checked_executable(int source, const std::filesystem::path& target,
                                                            SignatureCheck check) {
  struct stat current {};
  if (::stat(target.c_str(), &current) != 0) {
    return os_failure("could not inspect the program file", target, errno);
  }
  if (!S_ISREG(current.st_mode)) {
    return std::unexpected(fmt::format("the program file `{}` is not a regular file", target.string()));
  }
  // A program the user may not change (installed for all users, or made read-only on purpose) is left
  // to whoever installed it.
  if (::access(target.c_str(), W_OK) != 0) {
    return os_failure("cannot replace the program file", target, errno);
  }
  const std::filesystem::path folder = target.parent_path();
  // Appended rather than `"." + ...`: g++ 12 at -O3 reports a false -Wrestrict for that operator.
  std::string name = ".";
  name += target.filename().string();
  name += ".update-XXXXXX";
  std::string temporary = (folder / name).string();
  const int out = ::mkostemp(temporary.data(), O_CLOEXEC);  // 0600
  if (out < 0) {
    return os_failure("cannot write beside the program file", target, errno);
  }
  UniqueFd out_fd(out);
  struct Remover {
    std::string path;
    bool armed = true;
    ~Remover() {
      if (armed) {
        ::unlink(path.c_str());
      }
    }
  } remover{temporary};

  if (::lseek(source, 0, SEEK_SET) != 0) {
    return std::unexpected(fmt::format("could not read the download: {}", os_error_text(errno)));
  }
  std::array<char, 64 * 1024> buffer{};
  while (true) {
    const ssize_t got = ::read(source, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(fmt::format("could not read the download: {}", os_error_text(errno)));
    }
    if (got == 0) {
      break;
    }
    const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
    // The same buffer is checked and written: what the signature covers is what lands on disk.
    check.update(piece);
    if (auto written = write_all(out, piece, temporary); !written) {
      return written;
    }
  }
  if (auto verified = check.finish(); !verified) {
    return std::unexpected(verified.error());
  }
  if (::fchmod(out, current.st_mode & 0777) != 0) {
    return os_failure("could not set the mode of", temporary, errno);
  }
  if (::fsync(out) != 0) {
    return os_failure("could not sync", temporary, errno);
  }
  if (const int error = out_fd.close(); error != 0) {
    return os_failure("could not write", temporary, error);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    return os_failure("could not replace the program file", target, errno);
  }
  remover.armed = false;
  // The rename itself reaches the disk only with its folder.
  return sync_folder(folder.empty() ? std::filesystem::path(".") : folder);
}

}  // namespace halcyra::updater
