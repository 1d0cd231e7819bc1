#pragma once

// Scoped file access for the pages. The program grants the pages an empty file-access scope (no page
// reads or writes files through it), so every operation answers with a refusal that names the path, and
// nothing is ever read, listed or created.
//
// Page commands (main thread), each {path, options?} -> a refusal:
//   "plugin:fs|exists", "|mkdir", "|read_dir", "|read_file", "|read_text_file", "|read_text_file_lines"
// and "plugin:fs|read_text_file_lines_next" {rid}, refused since no line reader can ever be opened.

#include <string>
#include <string_view>

#include "shell/shell.h"

namespace halcyra {

// The operations the permission set grants the pages, each refused.
inline constexpr std::string_view kFileAccessOperations[] = {
    "exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
};

// "Access to \"<path>\" is not allowed: the pages have no file access".
std::string file_access_refusal(std::string_view path);

void register_file_access_extension(Shell& shell);

}  // namespace halcyra
