#include "app/crash_monitor.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "app/minidump.h"

namespace halcyra {
namespace {

constexpr std::uint32_t kCrashMagic = 0x48435253;  // "HCRS"
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS};
constexpr int kAckWaitMs = 15000;

struct CrashMessage {
  std::uint32_t magic;
  std::int32_t signal;
  std::int32_t code;
  std::int32_t thread;
  std::uint64_t address;
  std::int64_t registers[23];  // the x86-64 mcontext's general registers, in the kernel's order
};

std::atomic<int> g_socket{-1};
std::atomic<bool> g_crashing{false};
struct sigaction g_previous[std::size(kFatalSignals)];
stack_t g_alternate_stack{};

void restore_handlers() {
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    ::sigaction(kFatalSignals[i], &g_previous[i], nullptr);
  }
}

// Async-signal-safe only: a message to the monitor, a bounded wait for its answer (the dump is taken
// while this thread waits), then the signal's default action.
void on_fatal_signal(int signal, siginfo_t* info, void* context) {
  const int socket = g_socket.load();
  if (socket >= 0 && !g_crashing.exchange(true)) {
    CrashMessage message{};
    message.magic = kCrashMagic;
    message.signal = signal;
    message.code = info != nullptr ? info->si_code : 0;
    message.thread = static_cast<std::int32_t>(::syscall(SYS_gettid));
    message.address = info != nullptr ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
#if defined(__x86_64__)
    if (context != nullptr) {
      const auto* ucontext = static_cast<const ucontext_t*>(context);
      static_assert(sizeof message.registers == sizeof ucontext->uc_mcontext.gregs);
      std::memcpy(message.registers, ucontext->uc_mcontext.gregs, sizeof message.registers);
    }
#else
    (void)context;
#endif
    if (::send(socket, &message, sizeof message, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof message)) {
      // Being stopped for the dump can interrupt the wait; each retry is bounded, and so is their number.
      pollfd answer{socket, POLLIN, 0};
      for (int attempt = 0; attempt < 8; ++attempt) {
        if (::poll(&answer, 1, kAckWaitMs) >= 0 || errno != EINTR) {
          break;
        }
      }
    }
  }
  // The default action ends the process: a fault happens again on return, a sent signal is sent again.
  ::signal(signal, SIG_DFL);
  if (info == nullptr || info->si_code <= 0 || signal == SIGABRT) {
    ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), signal);
  }
}

std::string signal_name(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGABRT:
      return "SIGABRT";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGTRAP:
      return "SIGTRAP";
    case SIGSYS:
      return "SIGSYS";
    default:
      return fmt::format("signal {}", signal);
  }
}

}  // namespace

std::optional<int> crash_monitor_socket(const std::vector<std::string>& arguments) {
  for (const auto& argument : arguments) {
    if (argument.starts_with(kCrashMonitorArgument)) {
      const std::string number = argument.substr(kCrashMonitorArgument.size());
      char* end = nullptr;
      const long value = std::strtol(number.c_str(), &end, 10);
      if (!number.empty() && *end == '\0' && value >= 0 && value < 65536) {
        return static_cast<int>(value);
      }
    }
  }
  return std::nullopt;
}

std::unique_ptr<CrashMonitor> CrashMonitor::start(const std::filesystem::path& executable) {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
    return nullptr;
  }
  // Everything the child needs is prepared before the fork: after it only async-signal-safe calls.
  constexpr int kChildSocket = 3;
  const std::string program = executable.string();
  const std::string argument = fmt::format("{}{}", kCrashMonitorArgument, kChildSocket);
  const char* argv[] = {program.c_str(), argument.c_str(), nullptr};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(sockets[0]);
    ::close(sockets[1]);
    return nullptr;
  }
  if (pid == 0) {
    // The monitor copy keeps only its end of the pair, as descriptor 3 without close-on-exec.
    if (sockets[1] == kChildSocket) {
      ::fcntl(kChildSocket, F_SETFD, 0);
    } else {
      ::dup2(sockets[1], kChildSocket);
    }
    ::execv(program.c_str(), const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(sockets[1]);
  // Only the monitor may trace us (where the kernel restricts tracing to named tracers).
  ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(pid), 0, 0, 0);

  g_alternate_stack.ss_size = 64 * 1024;
  g_alternate_stack.ss_sp = ::operator new(g_alternate_stack.ss_size);
  g_alternate_stack.ss_flags = 0;
  ::sigaltstack(&g_alternate_stack, nullptr);
  g_socket.store(sockets[0]);
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    ::sigaction(kFatalSignals[i], &action, &g_previous[i]);
  }
  return std::unique_ptr<CrashMonitor>(new CrashMonitor(pid, sockets[0]));
}

CrashMonitor::~CrashMonitor() {
  restore_handlers();
  g_socket.store(-1);
  // The monitor sees the end of the socket and ends itself.
  ::close(m_socket);
  ::waitpid(m_pid, nullptr, WNOHANG);
}

nlohmann::json crash_event(int signal, int code, std::uint64_t address, pid_t crashed_thread,
                           const std::vector<ModuleInfo>& modules) {
  nlohmann::json images = nlohmann::json::array();
  for (const auto& module : modules) {
    images.push_back(debug_image(LoadedImage{module.path, module.base, module.size, module.build_id}));
  }
  const std::string name = signal_name(signal);
  return {{"event_id", random_event_id()},
          {"level", "fatal"},
          {"platform", "native"},
          {"exception",
           {{"values",
             {{{"type", name},
               {"value", fmt::format("Fatal signal {} (code {}) at {:#x}", name, code, address)},
               {"thread_id", crashed_thread},
               {"mechanism",
                {{"type", "minidump"},
                 {"handled", false},
                 {"synthetic", true},
                 {"meta", {{"signal", {{"number", signal}, {"code", code}, {"name", name}}}}}}}}}}}},
          {"debug_meta", {{"images", images}}}};
}

int run_crash_monitor(int socket, const std::shared_ptr<CrashClient>& client) {
  ::fcntl(socket, F_SETFD, FD_CLOEXEC);
  const pid_t program = ::getppid();
  CrashMessage message{};
  ssize_t got;
  do {
    got = ::recv(socket, &message, sizeof message, 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof message) || message.magic != kCrashMagic) {
    // The program ended normally (or sent nothing we know): nothing to report.
    if (client) {
      client->close();
    }
    return 0;
  }
  // Only the process that started us may ask for a dump, and only of itself.
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.pid != program) {
    return 0;
  }
  CrashDetails details;
  details.pid = program;
  details.crashed_thread = message.thread;
  details.signal = message.signal;
  details.code = message.code;
  details.fault_address = message.address;
  details.crash_registers.assign(std::begin(message.registers), std::end(message.registers));
  auto dump =
      write_minidump(details, client ? client->options().personal_data : PersonalDataFilter::for_this_user());
  // The program may die now; what the report needs is read.
  (void)!::send(socket, "k", 1, MSG_NOSIGNAL);
  ::close(socket);
  if (client) {
    nlohmann::json event = crash_event(message.signal, message.code, message.address, message.thread,
                                       dump ? dump->modules : std::vector<ModuleInfo>{});
    std::vector<EnvelopeItem> attachments;
    if (dump) {
      // The dump goes from memory to the service and is never written to disk.
      attachments.push_back(
          {{{"type", "attachment"}, {"filename", "halcyra.dmp"}, {"attachment_type", "event.minidump"}},
           std::move(dump->bytes)});
    } else {
      event["extra"] = {{"minidump_error", dump.error()}};
    }
    client->capture_prepared(std::move(event), std::move(attachments));
    client->close();
  }
  return 0;
}

}  // namespace halcyra
