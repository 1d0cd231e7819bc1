#pragma once

// Where a downloaded update waits, and how it replaces the program's executable.
//
// Downloads go into a fresh folder of their own inside a folder that only the user can enter (0700, the
// user's own, not a link); the folder goes with everything in it when the install ends.
//
// The replacement is atomic: the new file is written beside the executable (0600 while it is
// unchecked), its bytes are checked against the signature as they are copied, so the bytes checked are
// exactly the bytes written, and only then is it synced, given the executable's mode and renamed over
// it. A crash leaves either the old program or the new one, never a mix.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "updater/minisign.h"

namespace halcyra::updater {

class PrivateFolder {
 public:
  // Makes `root` (0700) when it is missing and refuses one that is a link, belongs to someone else or
  // is open to others; removes the folders that interrupted downloads left there; then makes a fresh
  // folder inside it. Callers make sure that only one download runs at a time.
  static std::expected<PrivateFolder, std::string> create(const std::filesystem::path& root);

  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&&) = delete;
  ~PrivateFolder();  // removes the folder and everything in it

  const std::filesystem::path& path() const { return m_path; }

 private:
  explicit PrivateFolder(std::filesystem::path path) : m_path(std::move(path)) {}
  std::filesystem::path m_path;
};

// Replaces `target` with the contents of the open file `source` (read from its start), refusing it
// unless `check` accepts exactly those bytes. Fails with "Permission denied" in the text when the user may
// not write the executable or its folder. Nothing is left beside `target` when it fails.
[[nodiscard]] std::expected<void, std::string> install_checked_executable(int source,
                                                                          const std::filesystem::path& target,
                                                                          SignatureCheck check);

}  // namespace halcyra::updater
