/*
 * Runs a one-thread HTTPS server that tests script and then question. The constructor writes a
 * certificate, listens on a loopback port the system picks and starts serve(), which takes
 * connections one after another, parses requests from a byte buffer, records them and writes the
 * configured answer. The respond and wait methods run on the test's side and share routes,
 * defaults and recorded requests with serve() under m_mutex. A byte in the stop pipe ends the loop
 * when the destructor runs.
 */
#include "support/https_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace halcyra {
namespace {

// A self-signed P-256 certificate for the address 127.0.0.1, valid for a day.
void write_certificate(const std::filesystem::path& certificate, const std::filesystem::path& key_file) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  // Version numbers start at zero, so 2 means X.509 v3, the version that may carry the extensions
  // added below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                             -1, -1, 0);
  // Issuer equals subject because the certificate is self-signed; the name is copied, so it must
  // be complete by now.
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  for (const char* ext : {"subjectAltName=IP:127.0.0.1", "basicConstraints=critical,CA:TRUE"}) {
    const std::string text(ext);
    const auto equals = text.find('=');
    X509_EXTENSION* extension =
        X509V3_EXT_conf(nullptr, &ctx, text.substr(0, equals).c_str(), text.substr(equals + 1).c_str());
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
  }
  // Signing comes last, since the signature covers the fields set above.
  X509_sign(cert, key, EVP_sha256());
  FILE* out = std::fopen(certificate.c_str(), "w");
  PEM_write_X509(out, cert);
  std::fclose(out);
  out = std::fopen(key_file.c_str(), "w");
  PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(out);
  X509_free(cert);
  EVP_PKEY_free(key);
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

}  // namespace

HttpsTestServer::HttpsTestServer(const std::filesystem::path& folder)
    : m_certificate(folder / "server-cert.pem"), m_key(folder / "server-key.pem") {
  write_certificate(m_certificate, m_key);
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (SSL_CTX_use_certificate_file(context, m_certificate.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, m_key.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("test server certificate unusable");
  }
  m_ssl_context = context;
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0 from the initialisation, which lets the system choose a free one;
  // getsockname() below then tells which.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_listener, 16) != 0) {
    throw std::runtime_error("test server cannot listen");
  }
  socklen_t length = sizeof address;
  ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  if (::pipe2(m_stop_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("test server pipe");
  }
  // Started last, because serve() uses the TLS context, the listener and the pipe at once.
  m_thread = std::thread([this] { serve(); });
}

HttpsTestServer::~HttpsTestServer() {
  (void)!::write(m_stop_pipe[1], "x", 1);
  // The thread must be gone before the descriptors and context it uses are released. It looks at
  // the pipe between connections, so an open connection delays this until its client closes or a
  // read times out.
  m_thread.join();
  ::close(m_listener);
  ::close(m_stop_pipe[0]);
  ::close(m_stop_pipe[1]);
  SSL_CTX_free(static_cast<SSL_CTX*>(m_ssl_context));
}

std::string HttpsTestServer::base_url() const {
  return "https://127.0.0.1:" + std::to_string(m_port);
}

void HttpsTestServer::respond_with(std::string status_line, std::string body) {
  std::lock_guard lock(m_mutex);
  m_status_line = std::move(status_line);
  m_body = std::move(body);
}

// Give the path without a query, because serve() cuts the query off before the lookup. Such an
// answer gets no default JSON content type.
void HttpsTestServer::respond_at(std::string path, TestResponse response) {
  std::lock_guard lock(m_mutex);
  m_routes[std::move(path)] = std::move(response);
}

void HttpsTestServer::stay_silent() {
  std::lock_guard lock(m_mutex);
  m_silent = true;
}

std::vector<ReceivedRequest> HttpsTestServer::wait_for_requests(std::size_t count,
                                                                std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  // The count is of all requests since the start, not since the last call. On a time-out the
  // result is shorter than `count`, so its size is worth checking.
  m_arrived.wait_for(lock, timeout, [&] { return m_requests.size() >= count; });
  return m_requests;
}

void HttpsTestServer::serve() {
  // A client that gives up on an answer (one too large for it) closes the connection while the answer
  // is being written; that must end the write, not the test process.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  std::vector<int> silent_connections;
  while (true) {
    pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stop_pipe[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      continue;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      break;
    }
    const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      continue;
    }
    // A client that never finishes its handshake must not hold the test up for long.
    timeval limit{5, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_ssl_context));
    // The SSL object does not own a descriptor set this way: freeing it leaves the socket open,
    // and the paths below close or keep it separately.
    SSL_set_fd(ssl, connection);
    if (SSL_accept(ssl) != 1) {
      SSL_free(ssl);
      ::close(connection);
      continue;
    }
    // Requests on one connection until the client closes it.
    std::string buffer;
    bool open = true;
    while (open) {
      std::size_t header_end;
      // One read may bring part of a head, or a head with body bytes and the start of the next
      // request. The buffer carries what is left over to the next round.
      while ((header_end = buffer.find("\r\n\r\n")) == std::string::npos) {
        char chunk[4096];
        const int got = SSL_read(ssl, chunk, sizeof chunk);
        if (got <= 0) {
          open = false;
          break;
        }
        buffer.append(chunk, static_cast<std::size_t>(got));
      }
      if (!open) {
        break;
      }
      ReceivedRequest request;
      const std::string head = buffer.substr(0, header_end);
      std::size_t line_start = 0;
      bool first = true;
      while (line_start < head.size()) {
        std::size_t line_end = head.find("\r\n", line_start);
        if (line_end == std::string::npos) {
          line_end = head.size();
        }
        const std::string line = head.substr(line_start, line_end - line_start);
        line_start = line_end + 2;
        if (first) {
          // For "GET /feed?x=1 HTTP/1.1" the spaces are at 3 and 13, so the path is the 13 - 3 - 1
          // = 9 characters from index 4.
          const auto space = line.find(' ');
          request.method = line.substr(0, space);
          request.path = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
          first = false;
        } else if (const auto colon = line.find(':'); colon != std::string::npos) {
          std::string value = line.substr(colon + 1);
          value.erase(0, value.find_first_not_of(' '));
          request.headers[lower(line.substr(0, colon))] = value;
        }
      }
      std::size_t length = 0;
      if (auto found = request.headers.find("content-length"); found != request.headers.end()) {
        length = std::stoul(found->second);
      }
      buffer.erase(0, header_end + 4);
      // Bytes that came with the head count towards the body: with a length of 10 and 3 buffered,
      // 7 more are awaited.
      while (buffer.size() < length) {
        char chunk[4096];
        const int got = SSL_read(ssl, chunk, sizeof chunk);
        if (got <= 0) {
          open = false;
          break;
        }
        buffer.append(chunk, static_cast<std::size_t>(got));
      }
      request.body = buffer.substr(0, length);
      buffer.erase(0, length);
      TestResponse answer;
      bool silent;
      {
        std::lock_guard lock(m_mutex);
        // Recorded before the answer is sent, so a test may see a request whose client is still
        // waiting.
        m_requests.push_back(request);
        // "/feed?x=1" is looked up as "/feed", while the recorded path keeps its query.
        const auto route = m_routes.find(request.path.substr(0, request.path.find('?')));
        if (route != m_routes.end()) {
          answer = route->second;
        } else {
          answer.status_line = m_status_line;
          answer.body = m_body;
          answer.headers = {{"Content-Type", "application/json"}};
        }
        silent = m_silent;
      }
      m_arrived.notify_all();
      if (silent) {
        open = false;
        break;
      }
      std::string response = "HTTP/1.1 " + answer.status_line + "\r\n";
      if (answer.close_delimited) {
        response += "Connection: close\r\n";
      } else {
        // A declared length of 100 with a body of 10 announces 100, sends 10 and closes below.
        response +=
            "Content-Length: " + std::to_string(answer.declared_length.value_or(answer.body.size())) + "\r\n";
      }
      for (const auto& [name, value] : answer.headers) {
        response += name + ": " + value + "\r\n";
      }
      response += "\r\n" + answer.body;
      SSL_write(ssl, response.data(), static_cast<int>(response.size()));
      // A body whose end is the connection's end, or that was cut short, ends the connection.
      if (answer.close_delimited ||
          answer.declared_length.value_or(answer.body.size()) != answer.body.size()) {
        open = false;
      }
    }
    if (m_silent) {
      // Kept open without an answer until the server goes, so the client times out.
      silent_connections.push_back(connection);
      SSL_free(ssl);
      continue;
    }
    // Tells the client that the stream ended on purpose, so a body without a length is not taken
    // for a truncated one.
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ::close(connection);
  }
  for (int connection : silent_connections) {
    ::close(connection);
  }
}

}  // namespace halcyra
