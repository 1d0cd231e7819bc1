#include "core/log.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>

#include "core/float_text.h"

namespace halcyra::log {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<Sink>> sinks;
};

Registry& registry() {
  static Registry* instance = new Registry();  // Never destroyed: threads may log during exit.
  return *instance;
}

bool is_own_target(std::string_view target) {
  return target == "halcyra" || target == "halcyra_lib" || target.starts_with("halcyra::") ||
         target.starts_with("halcyra_lib::");
}

class ConsoleSink final : public Sink {
 public:
  bool enabled(Level level, std::string_view target) const override {
    std::lock_guard lock(m_mutex);
    if (!m_enabled) {
      return false;
    }
    if (m_filter) {
      return m_filter(level, target);
    }
    return level >= (is_own_target(target) ? Level::Info : Level::Warn);
  }

  void write(const Record& record) override {
    auto now = std::chrono::system_clock::now();
    std::string line = fmt::format("{:%Y-%m-%dT%H:%M:%S}Z ", std::chrono::floor<std::chrono::milliseconds>(now));
    bool colour;
    {
      std::lock_guard lock(m_mutex);
      colour = m_colour;
    }
    if (colour) {
      static constexpr std::string_view colours[] = {"\x1b[35m", "\x1b[34m", "\x1b[32m", "\x1b[33m", "\x1b[31m"};
      line += colours[static_cast<int>(record.level)];
      line += fmt::format("{:>5}", level_name(record.level));
      line += "\x1b[0m ";
      line += format_plain(record).substr(level_name(record.level).size() + 1);
    } else {
      line += fmt::format("{:>5} ", level_name(record.level));
      line += format_plain(record).substr(level_name(record.level).size() + 1);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
  }

  void flush() override { std::fflush(stderr); }

  void set_enabled(bool value) {
    std::lock_guard lock(m_mutex);
    m_enabled = value;
  }
  void set_filter(std::function<bool(Level, std::string_view)> filter) {
    std::lock_guard lock(m_mutex);
    m_filter = std::move(filter);
  }
  void set_colour(bool value) {
    std::lock_guard lock(m_mutex);
    m_colour = value;
  }

 private:
  mutable std::mutex m_mutex;
  bool m_enabled = true;
  bool m_colour = isatty(STDERR_FILENO) && std::getenv("NO_COLOR") == nullptr;
  std::function<bool(Level, std::string_view)> m_filter;
};

std::shared_ptr<ConsoleSink> console() {
  static std::shared_ptr<ConsoleSink> sink = [] {
    auto created = std::make_shared<ConsoleSink>();
    std::lock_guard lock(registry().mutex);
    registry().sinks.push_back(created);
    return created;
  }();
  return sink;
}

std::vector<std::shared_ptr<Sink>> current_sinks() {
  console();  // Make sure the console sink is registered before the first record.
  std::lock_guard lock(registry().mutex);
  return registry().sinks;
}

void remove_sink(const std::shared_ptr<Sink>& sink) {
  std::lock_guard lock(registry().mutex);
  auto& sinks = registry().sinks;
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Trace:
      return "TRACE";
    case Level::Debug:
      return "DEBUG";
    case Level::Info:
      return "INFO";
    case Level::Warn:
      return "WARN";
    case Level::Error:
      return "ERROR";
  }
  return "INFO";
}

FieldValue::FieldValue(double value) : text(shortest_double_text(value)), is_text(false) {}

FieldValue::FieldValue(float value) : text(shortest_float_text(value)), is_text(false) {}

const FieldValue* Record::field(std::string_view key) const {
  for (const auto& field : fields) {
    if (field.key == key) {
      return &field.value;
    }
  }
  return nullptr;
}

SinkHandle& SinkHandle::operator=(SinkHandle&& other) noexcept {
  if (this != &other) {
    if (m_sink) {
      remove_sink(m_sink);
    }
    m_sink = std::move(other.m_sink);
  }
  return *this;
}

SinkHandle::~SinkHandle() {
  if (m_sink) {
    remove_sink(m_sink);
  }
}

SinkHandle add_sink(std::shared_ptr<Sink> sink) {
  console();
  {
    std::lock_guard lock(registry().mutex);
    registry().sinks.push_back(sink);
  }
  return SinkHandle(std::move(sink));
}

void set_console_enabled(bool enabled) { console()->set_enabled(enabled); }
void set_console_filter(std::function<bool(Level, std::string_view)> filter) {
  console()->set_filter(std::move(filter));
}
void set_console_colour(bool colour) { console()->set_colour(colour); }

bool enabled(Level level, std::string_view target) {
  for (const auto& sink : current_sinks()) {
    if (sink->enabled(level, target)) {
      return true;
    }
  }
  return false;
}

void flush() {
  for (const auto& sink : current_sinks()) {
    sink->flush();
  }
}

void write(Level level, std::string_view target, std::string_view message, std::vector<Field> fields) {
  auto sinks = current_sinks();
  std::optional<Record> record;
  for (const auto& sink : sinks) {
    if (!sink->enabled(level, target)) {
      continue;
    }
    if (!record) {
      record = Record{level, std::string(target), std::string(message), std::move(fields)};
    }
    sink->write(*record);
  }
}

std::string format_plain(const Record& record) {
  std::string line = fmt::format("{} {}: {}", level_name(record.level), record.target, record.message);
  for (const auto& field : record.fields) {
    line += ' ';
    line += field.key;
    line += '=';
    if (field.value.is_text) {
      line += '"';
      for (char c : field.value.text) {
        if (c == '"' || c == '\\') {
          line += '\\';
        }
        line += c;
      }
      line += '"';
    } else {
      line += field.value.text;
    }
  }
  return line;
}

struct Capture::State final : Sink {
  mutable std::mutex mutex;
  std::vector<Record> records;

  bool enabled(Level, std::string_view) const override { return true; }
  void write(const Record& record) override {
    std::lock_guard lock(mutex);
    records.push_back(record);
  }
};

Capture::Capture() : m_state(std::make_shared<State>()), m_handle(add_sink(m_state)) {}
Capture::~Capture() = default;

std::vector<Record> Capture::records() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->records;
}

std::vector<Record> Capture::find(std::string_view message) const {
  std::vector<Record> found;
  std::lock_guard lock(m_state->mutex);
  for (const auto& record : m_state->records) {
    if (record.message == message) {
      found.push_back(record);
    }
  }
  return found;
}

void Capture::clear() {
  std::lock_guard lock(m_state->mutex);
  m_state->records.clear();
}

}  // namespace halcyra::log
