/*
 * Turns a logging call into a record and hands it to each registered sink that wants it. A
 * process-wide registry holds the sinks; current_sinks copies the list under its lock, and the
 * sinks are then called without that lock. The console sink registers itself on first use, while
 * others come and go through add_sink and the handle it returns. Filter decides by target prefix
 * and level, the format functions render a record as console or JSON text, and Capture keeps
 * records in memory.
 */
#include "core/log.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/float_text.h"
#include "core/text.h"

namespace halcyra::log {
namespace {

// The mutex guards the list, not the sinks in it. Several threads can call one sink at once, so a
// sink must do its own locking.
struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<Sink>> sinks;
};

Registry& registry() {
  static Registry* instance = new Registry();  // Never destroyed: threads may log during exit.
  return *instance;
}

class ConsoleSink final : public Sink {
 public:
  bool enabled(Level level, std::string_view target) const override {
    std::lock_guard lock(m_mutex);
    return m_enabled && m_filter.allows(level, target);
  }

  // The line is written on the issuing thread in one call, so lines of different threads never mix.
  void write(const Record& record) override {
    const std::string line = format_console_line(record);
    std::fwrite(line.data(), 1, line.size(), stderr);
  }

  void flush() override { std::fflush(stderr); }

  void set_enabled(bool value) {
    std::lock_guard lock(m_mutex);
    m_enabled = value;
  }
  void set_filter(Filter filter) {
    std::lock_guard lock(m_mutex);
    m_filter = std::move(filter);
  }

 private:
  mutable std::mutex m_mutex;
  bool m_enabled = true;
  Filter m_filter = Filter::defaults();
};

std::atomic<const Clock*> g_time_source{nullptr};

UtcTime record_time() {
  // The acquire pairs with the release in set_time_source, so a thread that sees the clock also
  // sees it fully built.
  const Clock* clock = g_time_source.load(std::memory_order_acquire);
  return clock != nullptr ? clock->utc_now() : std::chrono::system_clock::now();
}

// Ignores case. "off" is not a level and gives nullopt, so Filter::parse tests for it separately.
std::optional<Level> parse_level(std::string_view text) {
  const std::string lower = to_lower_ascii(text);
  if (lower == "trace")
    return Level::Trace;
  if (lower == "debug")
    return Level::Debug;
  if (lower == "info")
    return Level::Info;
  if (lower == "warn" || lower == "warning")
    return Level::Warn;
  if (lower == "error")
    return Level::Error;
  return std::nullopt;
}

// A JSON string; bytes that are not UTF-8 become U+FFFD rather than breaking the line.
void append_json_string(std::string& out, std::string_view text) {
  // With nlohmann's default error handler, dump would throw on invalid UTF-8.
  out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Bare field values are booleans, integers or shortest float texts; of those JSON cannot hold only the
// infinities and NaN.
bool is_json_number(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  const std::string lower = to_lower_ascii(text);
  return lower.find("inf") == std::string::npos && lower.find("nan") == std::string::npos;
}

std::shared_ptr<ConsoleSink> console() {
  // Registered inside the initialiser, which C++ runs once even when threads race. It takes the
  // registry lock, so callers must not hold that lock already: std::mutex is not recursive.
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
  // A copy, so a sink may itself log or release a handle while it is being called. The shared_ptr
  // keeps a sink removed meanwhile alive, and such a sink can still receive the current record.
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
  // Reached only by a value outside the enumerators.
  return "INFO";
}

FieldValue::FieldValue(double value) : text(shortest_double_text(value)), is_text(false) {}

FieldValue::FieldValue(float value) : text(shortest_float_text(value)), is_text(false) {}

const FieldValue* Record::field(std::string_view key) const {
  // With duplicate keys the first one wins. The pointer holds only while the record's fields stay
  // unchanged.
  for (const auto& field : fields) {
    if (field.key == key) {
      return &field.value;
    }
  }
  return nullptr;
}

SinkHandle& SinkHandle::operator=(SinkHandle&& other) noexcept {
  if (this != &other) {
    // Unregisters the sink held so far, since overwriting the pointer alone would leave it in the
    // registry. The moved-from handle ends up empty, so its destructor removes nothing.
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

void set_console_enabled(bool enabled) {
  console()->set_enabled(enabled);
}
void set_console_filter(Filter filter) {
  console()->set_filter(std::move(filter));
}

void set_time_source(const Clock* clock) {
  // Only the pointer is stored, so the clock must stay alive until it is replaced and no thread is
  // still reading it.
  g_time_source.store(clock, std::memory_order_release);
}

void flush() {
  for (const auto& sink : current_sinks()) {
    sink->flush();
  }
}

Filter Filter::defaults() {
  Filter filter;
  filter.m_directives = {
      {std::string(kUpdaterTarget), Level::Debug}, {"halcyra_lib", Level::Info}, {"halcyra", Level::Info}};
  // allows takes the first match, and "halcyra_updater" also begins with "halcyra". With the
  // 15-character target ahead of the 7-character one, updater debug records pass instead of
  // meeting the Info rule.
  std::stable_sort(filter.m_directives.begin(), filter.m_directives.end(),
                   [](const Directive& a, const Directive& b) { return a.target.size() > b.target.size(); });
  return filter;
}

std::expected<Filter, std::string> Filter::parse(std::string_view text) {
  Filter filter;
  std::vector<Directive> directives;
  std::size_t start = 0;
  // The <= makes sure the piece after the last comma is read. For "a,b" the pieces start at 0 and
  // 2, then start becomes 4, past the size of 3. Empty pieces are skipped, so an empty text gives
  // a filter that lets nothing through.
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view directive = trim(text.substr(start, comma - start));
    start = comma + 1;
    if (directive.empty()) {
      continue;
    }
    const std::size_t equals = directive.find('=');
    if (equals == std::string_view::npos) {
      // A bare level applies to every target; any other bare word is a target with all its levels.
      if (auto level = parse_level(directive)) {
        directives.push_back({"", *level});
      } else if (to_lower_ascii(directive) == "off") {
        directives.push_back({"", std::nullopt});
      } else {
        directives.push_back({std::string(directive), Level::Trace});
      }
      continue;
    }
    const std::string_view target = trim(directive.substr(0, equals));
    const std::string_view level_text = trim(directive.substr(equals + 1));
    if (target.empty()) {
      return std::unexpected(fmt::format("invalid filter directive `{}`: the target is empty", directive));
    }
    if (to_lower_ascii(level_text) == "off") {
      directives.push_back({std::string(target), std::nullopt});
    } else if (auto level = parse_level(level_text)) {
      directives.push_back({std::string(target), *level});
    } else {
      return std::unexpected(
          fmt::format("invalid filter directive `{}`: unknown level `{}`", directive, level_text));
    }
  }
  // Longest target first; among equal targets the later directive wins, so it goes first.
  std::reverse(directives.begin(), directives.end());
  // The stable sort keeps the reversed order: in "halcyra=info,halcyra=debug" debug comes first
  // and decides. Bare levels have an empty target, which sorts last and matches whatever is left.
  std::stable_sort(directives.begin(), directives.end(),
                   [](const Directive& a, const Directive& b) { return a.target.size() > b.target.size(); });
  filter.m_directives = std::move(directives);
  return filter;
}

bool Filter::allows(Level level, std::string_view target) const {
  for (const auto& directive : m_directives) {
    if (target.starts_with(directive.target)) {
      // The first match settles it even when it refuses, so "halcyra_lib=off" silences that target
      // under a wider "halcyra=info". Levels rise from Trace to Error: with Info, Warn passes and
      // Debug does not.
      return directive.most_detailed && level >= *directive.most_detailed;
    }
  }
  return false;
}

bool enabled(Level level, std::string_view target) {
  for (const auto& sink : current_sinks()) {
    if (sink->enabled(level, target)) {
      return true;
    }
  }
  return false;
}

void write(Level level, std::string_view target, std::string_view message, std::vector<Field> fields) {
  write_as(level, target, target, message, std::move(fields));
}

void write_as(Level level, std::string_view filter_target, std::string_view target, std::string_view message,
              std::vector<Field> fields) {
  auto sinks = current_sinks();
  // One record serves all the sinks, so they see the same time stamp, and fields is moved from
  // only once.
  std::optional<Record> record;
  for (const auto& sink : sinks) {
    if (!sink->enabled(level, filter_target)) {
      continue;
    }
    if (!record) {
      // Built only once some sink wants it: records below every filter cost no formatting.
      record = Record{level, std::string(target), std::string(message), std::move(fields), record_time()};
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
        // The value a"b comes out as "a\"b", so an inner quote does not read as the end.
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

std::string format_timestamp(UtcTime time) {
  // floor, unlike a truncating cast, keeps the fraction non-negative for times before 1970. The
  // fraction is padded to six digits: 1234 microseconds give .001234.
  const auto micros = std::chrono::floor<std::chrono::microseconds>(time);
  const auto seconds = std::chrono::floor<std::chrono::seconds>(micros);
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:06}Z", seconds, (micros - seconds).count());
}

std::string format_console_line(const Record& record) {
  std::string line = format_timestamp(record.time);
  line += fmt::format(" {:>5} ", level_name(record.level));
  // Cuts the level and its space off format_plain's text, because the padded level is already in
  // the line; for INFO that is 4 + 1 characters. A change to how format_plain begins must be
  // matched here.
  line += format_plain(record).substr(level_name(record.level).size() + 1);
  line += '\n';
  return line;
}

std::string format_json_line(const Record& record) {
  std::string line = "{\"timestamp\":";
  append_json_string(line, format_timestamp(record.time));
  line += ",\"level\":";
  append_json_string(line, level_name(record.level));
  line += ",\"fields\":{\"message\":";
  append_json_string(line, record.message);
  for (const auto& field : record.fields) {
    line += ',';
    append_json_string(line, field.key);
    line += ':';
    if (!field.value.is_text && is_json_number(field.value.text)) {
      line += field.value.text;
    } else {
      // Texts, and numbers JSON cannot hold (inf, NaN), as strings.
      append_json_string(line, field.value.text);
    }
  }
  line += "},\"target\":";
  append_json_string(line, record.target);
  line += "}\n";
  return line;
}

// Accepts every level and target, so while a Capture lives, records that other sinks refuse are
// built too. The mutex is needed because records can arrive from other threads.
struct Capture::State final : Sink {
  mutable std::mutex mutex;
  std::vector<Record> records;

  bool enabled(Level, std::string_view) const override { return true; }
  void write(const Record& record) override {
    std::lock_guard lock(mutex);
    records.push_back(record);
  }
};

// m_state is declared before m_handle, so it exists when add_sink runs; on destruction the handle
// goes first and unregisters the sink.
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
