#pragma once

// A fresh temporary folder per test, removed afterwards, scoped environment variables, and a file read
// whole.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace halcyra {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Sets (or with nullptr unsets) an environment variable for the scope, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// The bytes of the file at `path`; empty when it cannot be read.
std::string read_all(const std::filesystem::path& path);

}  // namespace halcyra
