#pragma once

// The one logging facade of the program. Every record has a level, a target ("halcyra", "halcyra_lib",
// ...), an English message and named fields. Records go to the installed sinks: the console by default,
// later also the daily log file and the crash-report breadcrumbs. Callers never see which.

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace halcyra::log {

enum class Level : std::uint8_t { Trace, Debug, Info, Warn, Error };

std::string_view level_name(Level level);  // "TRACE", "DEBUG", "INFO", "WARN", "ERROR"

// A field's value keeps whether it is text (quoted in structured output) or a bare number/bool.
struct FieldValue {
  std::string text;
  bool is_text = true;

  FieldValue(std::string_view value) : text(value) {}
  FieldValue(const std::string& value) : text(value) {}
  FieldValue(const char* value) : text(value) {}
  FieldValue(bool value) : text(value ? "true" : "false"), is_text(false) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  FieldValue(T value) : text(std::to_string(value)), is_text(false) {}
  FieldValue(double value);
  // A float shows its own shortest text (0.1f as "0.1"), not that of the double it widens to.
  FieldValue(float value);
};

struct Field {
  std::string key;
  FieldValue value;
};

struct Record {
  Level level;
  std::string target;
  std::string message;
  std::vector<Field> fields;

  // The value of a field, or nullptr.
  const FieldValue* field(std::string_view key) const;
};

// Where records go. A sink decides for itself whether it wants a record's level and target.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void write(const Record& record) = 0;
  // Hands everything written so far on to where it goes (a sink that buffers or writes in the
  // background waits for it here).
  virtual void flush() {}
};

// Adds a sink for the rest of the run (or until the returned handle is released).
class SinkHandle {
 public:
  SinkHandle() = default;
  explicit SinkHandle(std::shared_ptr<Sink> sink) : m_sink(std::move(sink)) {}
  SinkHandle(SinkHandle&&) noexcept = default;
  SinkHandle& operator=(SinkHandle&&) noexcept;
  ~SinkHandle();

 private:
  std::shared_ptr<Sink> m_sink;
};
[[nodiscard]] SinkHandle add_sink(std::shared_ptr<Sink> sink);

// The console sink is on from the start so that nothing before the full log set-up is lost.
void set_console_enabled(bool enabled);
// Console filter: which levels per target reach the console (default: own targets at info, others warn).
void set_console_filter(std::function<bool(Level, std::string_view)> filter);
void set_console_colour(bool colour);

bool enabled(Level level, std::string_view target);
// Flushes every sink; the program's orderly end calls it last, so that nothing logged is lost.
void flush();
void write(Level level, std::string_view target, std::string_view message, std::vector<Field> fields = {});

inline void trace(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
  write(Level::Trace, target, message, std::move(fields));
}
inline void debug(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
  write(Level::Debug, target, message, std::move(fields));
}
inline void info(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
  write(Level::Info, target, message, std::move(fields));
}
inline void warn(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
  write(Level::Warn, target, message, std::move(fields));
}
inline void error(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
  write(Level::Error, target, message, std::move(fields));
}

// Formats a record the way the console shows it, without time stamp and colour:
// "INFO halcyra: message key=value text=\"quoted\"".
std::string format_plain(const Record& record);

// Collects every record while it lives; tests use it to check what was logged.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Record> records() const;
  // Records with this message (and level, when given).
  std::vector<Record> find(std::string_view message) const;
  void clear();

 private:
  struct State;
  std::shared_ptr<State> m_state;
  SinkHandle m_handle;
};

}  // namespace halcyra::log
