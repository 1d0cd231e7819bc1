/*
 * Lets the pages feed the native crash client through two shell commands, and gives native code a
 * breadcrumb callback and a test report. The command handlers keep the client they were registered
 * with, while the other two functions ask CrashClient::current() at each call and skip the client
 * when none is bound. Sending is left to the client's queue, so a null reply does not mean that a
 * report was delivered.
 */
#include "app/crash_bridge.h"

#include <nlohmann/json.hpp>

#include "core/commands.h"
#include "core/log.h"
#include "shell/shell.h"

namespace halcyra {

void register_crash_report_bridge(Shell& shell, std::shared_ptr<CrashClient> client) {
  // Each handler holds its own shared_ptr, so the client lives at least as long as the command.
  // The pointer must not be null; once the client is closed, its reports are dropped and the reply
  // is still null.
  shell.add_plugin_command("plugin:telemetry|envelope", CommandThread::Main,
                           [client](CommandContext& context) -> CommandReply {
                             auto envelope = context.arg<std::string>("envelope");
                             if (!envelope) {
                               return std::unexpected(envelope.error());
                             }
                             // The pages' reports carry what the native ones do (paths in error texts,
                             // picture addresses), so they are filtered the same way.
                             auto filtered = filter_envelope(*envelope, client->options().personal_data);
                             if (!filtered) {
                               return std::unexpected(filtered.error());
                             }
                             client->send_envelope(std::move(*filtered));
                             return reply_null();
                           });
  shell.add_plugin_command("plugin:telemetry|breadcrumb", CommandThread::Main,
                           [client](CommandContext& context) -> CommandReply {
                             auto breadcrumb = context.arg<nlohmann::json>("breadcrumb");
                             if (!breadcrumb) {
                               return std::unexpected(breadcrumb.error());
                             }
                             // add_breadcrumb sets a "timestamp" key when there is none, and
                             // nlohmann::json throws when a key is set on an array or a number.
                             if (!breadcrumb->is_object()) {
                               return std::unexpected(std::string("a breadcrumb is a JSON object"));
                             }
                             client->add_breadcrumb(std::move(*breadcrumb));
                             return reply_null();
                           });
  log::info(log::kLibTarget, "Crash-report bridge plugin registered");
}

std::function<void(std::string_view, std::string)> crash_report_breadcrumbs() {
  return [](std::string_view category, std::string message) {
    if (auto client = CrashClient::current()) {
      client->add_breadcrumb(
          {{"type", "default"}, {"category", category}, {"level", "info"}, {"message", message}});
    }
  };
}

CommandReply test_sentry_error() {
  // With a CrashReportSink in the log pipeline this record can become an event of its own; the
  // capture below does not depend on the sink.
  log::error("halcyra_lib", "Test error from the native side to check the crash-report integration");
  if (auto client = CrashClient::current()) {
    client->capture_message("error", "Manual test message from the native side (crash-report test)");
  }
  log::info("halcyra_lib", "Sentry test error triggered from backend");
  return reply_null();
}

}  // namespace halcyra
