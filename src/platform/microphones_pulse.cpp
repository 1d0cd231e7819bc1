#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>

#include <functional>
#include <mutex>
#include <optional>

#include "core/log.h"
#include "core/paths.h"
#include "platform/microphones.h"

namespace halcyra::platform {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

// One client connection with a main loop of its own that only runs while a query waits for its answer,
// so the connection costs nothing between queries.
class PulseConnection {
 public:
  PulseConnection() = default;
  ~PulseConnection() { disconnect(); }
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  bool connected() const { return m_context != nullptr; }
  pa_context* context() const { return m_context; }

  std::expected<void, std::string> connect(Deadline deadline) {
    disconnect();
    m_loop = pa_mainloop_new();
    if (m_loop == nullptr) {
      return std::unexpected("Cannot create a main loop for the sound server connection");
    }
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Halcyra");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, std::string(kAppIdentifier).c_str());
    m_context = pa_context_new_with_proplist(pa_mainloop_get_api(m_loop), "Halcyra", properties);
    pa_proplist_free(properties);
    if (m_context == nullptr) {
      disconnect();
      return std::unexpected("Cannot create a sound server context");
    }
    // Never start a sound server of our own: we only look at the one the user has.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return fail("Failed to connect to the sound server: ");
    }
    switch (run_until([&] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }, deadline)) {
      case Wait::Done:
        return {};
      case Wait::TimedOut:
        disconnect();
        return std::unexpected("Timed out connecting to the sound server");
      case Wait::Failed:
        break;
    }
    return fail("Failed to connect to the sound server: ");
  }

  void disconnect() {
    if (m_context != nullptr) {
      // Disconnecting cancels pending operations without calling their callbacks, so no callback can
      // reach the state of a query that gave up.
      pa_context_disconnect(m_context);
      pa_context_unref(m_context);
      m_context = nullptr;
    }
    if (m_loop != nullptr) {
      pa_mainloop_free(m_loop);
      m_loop = nullptr;
    }
  }

  enum class Wait { Done, TimedOut, Failed };

  // Runs the main loop until `done` holds, the connection breaks or the deadline passes.
  Wait run_until(const std::function<bool()>& done, Deadline deadline) {
    while (!done()) {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
        return Wait::Failed;
      }
      auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return Wait::TimedOut;
      }
      if (pa_mainloop_prepare(m_loop, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(m_loop) < 0 ||
          pa_mainloop_dispatch(m_loop) < 0) {
        return Wait::Failed;
      }
    }
    return Wait::Done;
  }

 private:
  std::unexpected<std::string> fail(std::string_view prefix) {
    std::string text = std::string(prefix) + pa_strerror(pa_context_errno(m_context));
    disconnect();
    return std::unexpected(std::move(text));
  }

  pa_mainloop* m_loop = nullptr;
  pa_context* m_context = nullptr;
};

struct SourceQuery {
  bool finished = false;
  bool failed = false;
  std::vector<AudioInput> inputs;
  std::optional<bool> running;  // by-name query: whether the source runs; none when not found
};

bool is_monitor(const pa_source_info* info) {
  return info->monitor_of_sink != PA_INVALID_INDEX;
}

void on_source_listed(pa_context*, const pa_source_info* info, int eol, void* userdata) noexcept {
  auto* query = static_cast<SourceQuery*>(userdata);
  if (eol != 0) {
    query->failed = eol < 0;
    query->finished = true;
    return;
  }
  // A monitor replays what an output plays; it is not a microphone.
  if (is_monitor(info)) {
    return;
  }
  try {
    query->inputs.push_back(
        {info->name, info->description != nullptr ? info->description : std::string(), info->index});
  } catch (...) {
    query->failed = true;
  }
}

void on_source_found(pa_context*, const pa_source_info* info, int eol, void* userdata) noexcept {
  auto* query = static_cast<SourceQuery*>(userdata);
  if (eol != 0) {
    // eol < 0 here means the server knows no source by that name.
    query->finished = true;
    return;
  }
  query->running = !is_monitor(info) && info->state == PA_SOURCE_RUNNING;
}

class PulseMicrophones final : public Microphones {
 public:
  explicit PulseMicrophones(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

  std::expected<std::vector<AudioInput>, std::string> list() override {
    SourceQuery query;
    auto done = run_query(query, [&](pa_context* context) {
      return pa_context_get_source_info_list(context, on_source_listed, &query);
    });
    if (!done) {
      return std::unexpected(done.error());
    }
    if (query.failed) {
      return std::unexpected("The sound server did not list its inputs");
    }
    return std::move(query.inputs);
  }

  bool server_answers() override { return pulse_server_answers(m_timeout); }

  bool is_in_use(std::string_view id) override {
    if (id.empty()) {
      return false;
    }
    std::string name(id);
    SourceQuery query;
    auto done = run_query(query, [&](pa_context* context) {
      return pa_context_get_source_info_by_name(context, name.c_str(), on_source_found, &query);
    });
    if (!done) {
      log::trace("halcyra_lib", "Cannot ask the sound server about an input",
                 {{"device_id", name}, {"error", done.error()}});
      return false;
    }
    return query.running.value_or(false);
  }

 private:
  // Sends one query and waits for its end. A kept connection may have gone stale (the server was
  // restarted), so a failure on it is tried once more on a fresh connection.
  std::expected<void, std::string> run_query(SourceQuery& query,
                                             const std::function<pa_operation*(pa_context*)>& send) {
    std::lock_guard lock(m_mutex);
    Deadline deadline = std::chrono::steady_clock::now() + m_timeout;
    for (int attempt = 0; attempt < 2; ++attempt) {
      bool fresh = !m_connection.connected();
      if (fresh) {
        if (auto connected = m_connection.connect(deadline); !connected) {
          return connected;
        }
      }
      query = SourceQuery{};
      pa_operation* operation = send(m_connection.context());
      if (operation != nullptr) {
        auto wait = m_connection.run_until([&] { return query.finished; }, deadline);
        pa_operation_unref(operation);
        if (wait == PulseConnection::Wait::Done) {
          return {};
        }
        if (wait == PulseConnection::Wait::TimedOut) {
          m_connection.disconnect();
          return std::unexpected("Timed out waiting for the sound server");
        }
      }
      m_connection.disconnect();
      if (fresh) {
        break;
      }
    }
    return std::unexpected("Lost the connection to the sound server");
  }

  std::mutex m_mutex;
  std::chrono::milliseconds m_timeout;
  PulseConnection m_connection;
};

}  // namespace

std::unique_ptr<Microphones> create_pulse_microphones(std::chrono::milliseconds timeout) {
  return std::make_unique<PulseMicrophones>(timeout);
}

bool pulse_server_answers(std::chrono::milliseconds timeout) {
  PulseConnection connection;
  return connection.connect(std::chrono::steady_clock::now() + timeout).has_value();
}

}  // namespace halcyra::platform
