#pragma once

// The running program's own file, and replacing the process with a program.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace halcyra::platform {

// The path of the running executable, from /proc/self/exe. When an update has replaced the file since the
// program started, the kernel names it "<path> (deleted)"; the path of the new file is answered then.
std::expected<std::filesystem::path, std::string> current_executable();

// Replaces the process with `program`, passing `arguments` as its argument vector (the first is its
// name) and the current environment. Returns only when that fails, with the error text.
std::string exec_program(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace halcyra::platform
