/*
 * Loads settings from a ".env" file into the process environment. load_dotenv_file runs the steps
 * in order: find_dotenv walks up from the current folder, read_trusted_dotenv reads the file if
 * dotenv_refusal has no objection, parse_dotenv turns the text into entries and apply_dotenv sets
 * the allowed ones. A failing step ends the chain with a line on standard error, and nothing is
 * set unless the whole text parsed. setenv can clash with getenv in another thread, so the load
 * belongs before other threads start.
 */
#include "app/dotenv.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "core/text.h"
#include "core/unique_fd.h"

namespace halcyra {
namespace {

// The empty test must come first, since name[0] is read next. "_A1" passes; "1A" does not. The
// spelled-out ranges keep the result independent of the locale.
bool is_name(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The first character after trimming decides the form. An unquoted value has no trailing comments:
// `x # y` is kept whole.
std::expected<std::string, std::string> read_value(std::string_view raw) {
  const std::string_view value = trim(raw);
  if (value.empty() || (value[0] != '"' && value[0] != '\'')) {
    return std::string(value);
  }
  const char quote = value[0];
  // A lone quote is both the first and the last character, so the size test keeps it from closing
  // itself.
  if (value.size() < 2 || value.back() != quote) {
    return std::unexpected(std::string("unterminated quoted value"));
  }
  const std::string_view inner = value.substr(1, value.size() - 2);
  if (quote == '\'') {
    return std::string(inner);
  }
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    // The backslash is dropped and the next character taken as it is, except that n becomes a
    // newline: `a\tb` gives `atb`. A backslash at the very end has nothing to escape and is kept.
    if (inner[i] == '\\' && i + 1 < inner.size()) {
      // Stepping past the escaped character keeps an escaped quote from reaching the
      // unescaped-quote branch below.
      const char next = inner[++i];
      out += next == 'n' ? '\n' : next;
    } else if (inner[i] == '"') {
      return std::unexpected(std::string("unescaped quote inside a quoted value"));
    } else {
      out += inner[i];
    }
  }
  return out;
}

// Why a found ".env" was not read: a refusal to name, or none for an input/output error, which counts
// as no file at all.
struct DotenvProblem {
  std::string refusal;
};

// The file is looked at before it is opened, so that a device or a pipe is never opened, and what was
// opened is looked at again, so that a file swapped in between is judged too.
std::expected<std::string, DotenvProblem> read_trusted_dotenv(const std::filesystem::path& path) {
  // stat() follows links, so the type, owner and mode judged are those of the link's target.
  struct stat looked {};
  if (::stat(path.c_str(), &looked) != 0) {
    return std::unexpected(DotenvProblem{});
  }
  if (auto refusal = dotenv_refusal(looked.st_mode, looked.st_uid, ::geteuid())) {
    return std::unexpected(DotenvProblem{std::move(*refusal)});
  }
  // O_NONBLOCK keeps a pipe swapped in after the look from holding the open, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    return std::unexpected(DotenvProblem{});
  }
  const UniqueFd closer(fd);
  struct stat held {};
  if (::fstat(fd, &held) != 0) {
    return std::unexpected(DotenvProblem{});
  }
  if (auto refusal = dotenv_refusal(held.st_mode, held.st_uid, ::geteuid())) {
    return std::unexpected(DotenvProblem{std::move(*refusal)});
  }
  std::string text;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(DotenvProblem{});
    }
    if (got == 0) {
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

std::expected<DotenvEntries, std::string> parse_dotenv(std::string_view text) {
  DotenvEntries entries;
  std::size_t line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line without a newline ends at the text's end: in "A=1\nB=2" the second line starts
    // at 4, `end` becomes 7 and `start` 8, which stops the loop.
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank and comment lines are skipped, so that error messages give the line's
    // number in the file.
    ++line_number;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    line = trim(line);
    if (line.empty() || line.front() == '#') {
      continue;
    }
    if (line.starts_with("export ")) {
      line = trim(line.substr(7));
    }
    // Only the first "=" splits the line, so "A=b=c" gives the name "A" and the value "b=c".
    const std::size_t equals = line.find('=');
    const std::string_view name = equals == std::string_view::npos ? line : trim(line.substr(0, equals));
    if (equals == std::string_view::npos || !is_name(name)) {
      return std::unexpected(fmt::format("line {}: expected NAME=value", line_number));
    }
    auto value = read_value(line.substr(equals + 1));
    if (!value) {
      return std::unexpected(fmt::format("line {}: {}", line_number, value.error()));
    }
    // Repeated names are kept in file order. apply_dotenv does not overwrite, so the first one
    // takes effect: "A=1" then "A=2" leaves 1.
    entries.emplace_back(std::string(name), std::move(*value));
  }
  return entries;
}

std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start) {
  std::filesystem::path folder = start;
  while (true) {
    std::error_code error;
    const auto candidate = folder / ".env";
    // symlink_status does not follow links, so a dangling link counts as found, while is_directory
    // does follow them, so a link to a folder is passed over.
    if (std::filesystem::exists(std::filesystem::symlink_status(candidate, error)) &&
        !std::filesystem::is_directory(candidate, error)) {
      return candidate;
    }
    // The root is its own parent, which ends an absolute path; a relative one ends when no parent
    // part is left.
    if (!folder.has_parent_path() || folder.parent_path() == folder) {
      return std::nullopt;
    }
    folder = folder.parent_path();
  }
}

std::optional<std::string> dotenv_refusal(mode_t mode, uid_t owner, uid_t user) {
  if (!S_ISREG(mode)) {
    return "it is not a regular file";
  }
  if (owner != user) {
    return "it belongs to another user";
  }
  // Mode 0644 passes; 0664 is refused for its group write bit.
  if ((mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "other users may change it";
  }
  return std::nullopt;
}

std::vector<std::string> apply_dotenv(const DotenvEntries& entries) {
  std::vector<std::string> ignored;
  for (const auto& [name, value] : entries) {
    const bool ours =
        std::find(std::begin(kDotenvNames), std::end(kDotenvNames), name) != std::end(kDotenvNames);
    if (!ours) {
      // Keeps each ignored name once, so a repeated line is reported a single time.
      if (std::find(ignored.begin(), ignored.end(), name) == ignored.end()) {
        ignored.push_back(name);
      }
      continue;
    }
    // A variable already set in the environment wins over the file.
    ::setenv(name.c_str(), value.c_str(), 0);
  }
  return ignored;
}

void load_dotenv_file() {
  std::error_code error;
  const auto current = std::filesystem::current_path(error);
  const std::optional<std::filesystem::path> found = error ? std::nullopt : find_dotenv(current);
  auto text = found ? read_trusted_dotenv(*found) : std::unexpected(DotenvProblem{});
  // Only a refusal has text, and it arises only for a found file, so `found` can be read here. An
  // empty one falls through to the "not found" line.
  if (!text && !text.error().refusal.empty()) {
    fmt::print(stderr, "[logging] Warning: Skipped .env at \"{}\": {}\n", found->string(),
               text.error().refusal);
    return;
  }
  if (!text) {
    fmt::print(stderr, "[logging] No .env file found (this is normal in production)\n");
    return;
  }
  auto entries = parse_dotenv(*text);
  if (!entries) {
    fmt::print(stderr, "[logging] Warning: Failed to load .env: {}\n", entries.error());
    return;
  }
  const auto ignored = apply_dotenv(*entries);
  fmt::print(stderr, "[logging] Loaded .env from: \"{}\"\n", found->string());
  for (const auto& name : ignored) {
    fmt::print(stderr, "[logging] Ignored {} from .env: this program reads no such setting\n", name);
  }
}

}  // namespace halcyra
