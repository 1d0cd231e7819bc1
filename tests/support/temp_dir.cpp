/*
 * Ties a folder and environment changes to the life of an object: constructors create or record,
 * destructors delete or put back.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace halcyra {

TempDir::TempDir() {
  // mkdtemp writes the chosen letters over the six X's in place, so it needs a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "halcyra-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder");
  }
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
  // An old value that is empty is still recorded, so the destructor sets it to empty again instead
  // of unsetting it.
  if (const char* old = std::getenv(name)) {
    m_old = old;
  }
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (m_old) {
    setenv(m_name.c_str(), m_old->c_str(), 1);
  } else {
    unsetenv(m_name.c_str());
  }
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace halcyra
