#pragma once

// How a second launch reaches the running copy: a Unix stream socket in the data folder, beside the
// instance lock. A connection is the whole message ("come forward"): nothing is read from it, so no caller
// can ask for more than that. The socket file is the user's alone (0600) and a connection counts only when
// the kernel says it comes from this same user. The running copy watches the socket from its event loop,
// so it costs nothing while nobody calls.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "core/unique_fd.h"

namespace halcyra::platform {

class InstanceListener {
 public:
  // Listens on `socket_file`, replacing whatever a copy that ended left there. Only for the holder of the
  // instance lock, which guarantees that no running copy listens on that file. `folder` is the descriptor
  // of the socket's folder as the lock checked it (InstanceLock::folder()): the socket is made, set to its
  // mode and finally removed through it, never through a path that could since lead elsewhere.
  static std::expected<InstanceListener, std::string> listen(int folder,
                                                             const std::filesystem::path& socket_file);

  InstanceListener(InstanceListener&& other) noexcept;
  InstanceListener& operator=(InstanceListener&& other) noexcept;
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;
  // Stops listening and removes the socket file.
  ~InstanceListener();

  // The listening socket (non-blocking, close-on-exec), for the event loop to watch.
  int fd() const { return m_fd; }

  struct Calls {
    // Calls taken that came from this user.
    std::size_t from_user = 0;
    // 0 when every waiting call was taken; otherwise the error (EMFILE, ENFILE, ENOBUFS, ENOMEM...) that
    // left calls waiting: the socket stays readable, and watching it again at once would only spin.
    int stalled = 0;
  };
  // Takes every waiting connection without waiting and closes it.
  Calls take_calls();

 private:
  InstanceListener(UniqueFd folder, std::string name, int fd)
      : m_folder(std::move(folder)), m_name(std::move(name)), m_fd(fd) {}
  void close();

  // The socket's folder and the socket's name in it; the name is empty once the file is not ours to remove.
  UniqueFd m_folder;
  std::string m_name;
  int m_fd = -1;
};

// Connects to the running copy's socket and leaves at once; never waits. A full queue of waiting calls
// counts as reached, since the running copy has been asked already.
std::expected<void, std::string> call_running_instance(const std::filesystem::path& socket_file);

}  // namespace halcyra::platform
