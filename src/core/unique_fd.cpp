// Closing an owned file descriptor.
#include "core/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace halcyra {

void UniqueFd::reset(int fd) noexcept {
  const int old = std::exchange(m_fd, fd);
  if (old >= 0 && old != fd) {
    ::close(old);
  }
}

int UniqueFd::close() noexcept {
  return ::close(release()) == 0 ? 0 : errno;
}

}  // namespace halcyra
