/*
 * Runs helper programs for tests, either as a child process owned by an object or as a shell
 * command whose output is collected. The process id carries the ownership: a positive value is a
 * child still to be reaped, and -1 means there is nothing to signal or wait for. Moving hands the
 * id over, and terminate() relies on wait() to reap and clear it.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

extern char** environ;

namespace halcyra {

std::expected<ChildProcess, std::string> ChildProcess::spawn(const std::vector<std::string>& argv,
                                                             bool show_output) {
  std::vector<char*> args;
  // These pointers refer to the caller's strings, which outlive the call; argv must hold at least
  // the program name.
  for (const auto& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!show_output) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number instead of setting errno.
  if (error != 0) {
    return std::unexpected(argv[0] + ": " + std::strerror(error));
  }
  return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : m_pid(std::exchange(other.m_pid, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far is ended and reaped first, or its id would be lost.
    terminate();
    m_pid = std::exchange(other.m_pid, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  terminate();
}

int ChildProcess::wait() {
  if (m_pid <= 0) {
    return -1;
  }
  int status = 0;
  // A signal handler can interrupt the wait while the child still runs, so it is repeated.
  while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Once reaped, the id may be reused by another process, so it must not be signalled again.
  m_pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::terminate() {
  if (m_pid <= 0) {
    return;
  }
  kill(m_pid, SIGTERM);
  wait();
}

std::string command_output(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) {
      output.append(buffer, read);
    }
    ::pclose(pipe);
  }
  return output;
}

}  // namespace halcyra
