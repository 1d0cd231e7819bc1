/*
 * Once installed, a writer callback receives each structured GLib message as an array of key/value
 * fields. It picks out four of them, maps the GLib flags to a pipeline level and asks the filter
 * before building a record. The texts stay views into GLib's fields for the length of the call,
 * and no exception leaves the callback, since its callers are C code.
 */
#include "shell/glib_log_bridge.h"

#include <glib.h>

#include <atomic>
#include <charconv>
#include <string_view>

#include "core/log.h"

namespace halcyra {
namespace {

// The flags are a bit mask that can carry extra bits such as the fatal flag, so bits are tested
// from most severe down: a fatal warning still gives Warn.
log::Level level_of(GLogLevelFlags flags) {
  if ((flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0) {
    return log::Level::Error;
  }
  if ((flags & G_LOG_LEVEL_WARNING) != 0) {
    return log::Level::Warn;
  }
  if ((flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) != 0) {
    return log::Level::Info;
  }
  return log::Level::Debug;
}

std::string_view field_text(const GLogField& field) {
  if (field.value == nullptr) {
    return {};
  }
  const auto* text = static_cast<const char*>(field.value);
  // A negative length marks a NUL-terminated string; otherwise the value may lack a terminator and
  // the length bounds it.
  return field.length < 0 ? std::string_view(text)
                          : std::string_view(text, static_cast<std::size_t>(field.length));
}

GLogWriterOutput write_to_pipeline(GLogLevelFlags flags, const GLogField* fields, gsize count,
                                   gpointer) noexcept {
  try {
    std::string_view domain;
    std::string_view message;
    std::string_view file;
    std::string_view line;
    for (gsize i = 0; i < count; ++i) {
      const std::string_view key = fields[i].key;
      if (key == "GLIB_DOMAIN") {
        domain = field_text(fields[i]);
      } else if (key == "MESSAGE") {
        message = field_text(fields[i]);
      } else if (key == "CODE_FILE") {
        file = field_text(fields[i]);
      } else if (key == "CODE_LINE") {
        line = field_text(fields[i]);
      }
    }
    // GLib's own messages come without a domain.
    const std::string target = domain.empty() ? std::string("GLib") : std::string(domain);
    const log::Level level = level_of(flags);
    if (!log::enabled(level, target)) {
      return G_LOG_WRITER_HANDLED;
    }
    std::vector<log::Field> record_fields{
        {"log.target", target}, {"log.module_path", target}, {"log.file", file}};
    std::uint32_t line_number = 0;
    // "120" is stored as the number 120; an absent or non-numeric line stays text.
    if (std::from_chars(line.data(), line.data() + line.size(), line_number).ec == std::errc{} &&
        !line.empty()) {
      record_fields.push_back({"log.line", line_number});
    } else {
      record_fields.push_back({"log.line", line});
    }
    log::write_as(level, target, "log", message, std::move(record_fields));
  } catch (...) {
    // A message that cannot be turned into a record is lost rather than ending the program.
  }
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

std::expected<void, std::string> install_glib_log_bridge() {
  static std::atomic<bool> installed{false};
  // The exchange tests and sets in one step, so of two simultaneous callers just one reaches GLib.
  if (installed.exchange(true)) {
    return std::unexpected(std::string("GLib's log writer is already set"));
  }
  g_log_set_writer_func(write_to_pipeline, nullptr, nullptr);
  return {};
}

}  // namespace halcyra
