/*
 * Finds the running executable through procfs and replaces the process image with execv, returning
 * failures as text.
 */
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>

#include "core/file_io.h"
#include "platform/program.h"

namespace halcyra::platform {

std::expected<std::filesystem::path, std::string> current_executable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return std::unexpected(fmt::format("Cannot find the program's own file: {}", error.message()));
  }
  constexpr std::string_view kDeleted = " (deleted)";
  std::string text = path.string();
  // A file whose real name ends this way still exists and keeps it; otherwise "/opt/app (deleted)"
  // becomes "/opt/app".
  if (text.ends_with(kDeleted) && !std::filesystem::exists(path, error)) {
    text.resize(text.size() - kDeleted.size());
  }
  return std::filesystem::path(text);
}

std::string exec_program(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const auto& argument : arguments) {
    // execv's signature wants non-const pointers, but it leaves the strings unchanged; they stay
    // owned by `arguments`.
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  // execv finds the end of the list by this null.
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  return fmt::format("Cannot start {}: {}", program.string(), os_error_text(errno));
}

}  // namespace halcyra::platform
