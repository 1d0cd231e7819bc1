#pragma once

// The one logging facade of the program. Every record has a level, a target ("halcyra", "halcyra_lib",
// ...), an English message, named fields and the UTC time it was issued. Records go to the installed
// sinks: the console from the start, and after the log set-up (app/logging.h) the daily log file and the
// crash-report client. Callers never see which, and issuing a record never waits for a file or the network.

#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/clock.h"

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
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) FieldValue(T value)
      : text(std::to_string(value)), is_text(false) {}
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
  UtcTime time{};

  // The value of a field, or nullptr.
  const FieldValue* field(std::string_view key) const;
};

// Which records pass, by target and level: a list of directives "target=level" (or a bare level for every
// target, or a bare target for all its levels). A target matches a directive when it begins with the
// directive's target text; the longest matching directive decides, and a target no directive matches is
// dropped.
class Filter {
 public:
  // The program's own targets at info and the updater at debug; nothing else.
  static Filter defaults();
  // Comma-separated directives; the error text names the directive that cannot be read.
  static std::expected<Filter, std::string> parse(std::string_view text);

  bool allows(Level level, std::string_view target) const;

 private:
  struct Directive {
    std::string target;
    std::optional<Level> most_detailed;  // none: "off"
  };
  std::vector<Directive> m_directives;  // longest target first
};

// Most of the program's records carry this target.
inline constexpr std::string_view kLibTarget = "halcyra_lib";
// The updater's records carry this target; the default filter keeps its debug records.
inline constexpr std::string_view kUpdaterTarget = "halcyra_updater";

// Where records go. A sink decides for itself whether it wants a record's level and target.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void write(const Record& record) = 0;
  // Writes out what the sink still holds; called before the process ends or replaces itself.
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
// Console filter: which records reach the console (default: Filter::defaults()).
void set_console_filter(Filter filter);

// Where record time stamps come from (the system clock unless a test sets another; nullptr restores it).
void set_time_source(const Clock* clock);

// Asks every sink to write out what it holds.
void flush();

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message, std::vector<Field> fields = {});
// A record judged by `filter_target` but written with `target`: records that come from another logging
// system keep their own target for the filter and are written as target "log" with their origin in fields.
void write_as(Level level, std::string_view filter_target, std::string_view target, std::string_view message,
              std::vector<Field> fields = {});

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

// Formats a record the way the console shows it, without time stamp:
// "INFO halcyra: message key=value text=\"quoted\"".
std::string format_plain(const Record& record);
// "2025-03-14T08:15:02.123456Z": UTC, six fraction digits.
std::string format_timestamp(UtcTime time);
// The console line: time stamp, level right-aligned in five characters, "target:", message, fields,
// then a line break. Never any terminal escape codes.
std::string format_console_line(const Record& record);
// The log file line: {"timestamp","level","fields":{"message",...},"target"} and a line break.
std::string format_json_line(const Record& record);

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
