#pragma once

// A server on 127.0.0.1 that takes connections and never answers: it listens but never accepts, so the
// kernel completes each client's connection in the listen queue and nothing is ever read or written. A
// client's TLS handshake and request then wait until the client gives up or is told to stop.

#include <chrono>
#include <string>

namespace halcyra {

class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  // "https://127.0.0.1:<port>"
  std::string base_url() const;

  // Waits (bounded) until a client has connected; the connection stays in the queue.
  bool wait_for_connection(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  int m_listener = -1;
  int m_port = 0;
};

}  // namespace halcyra
