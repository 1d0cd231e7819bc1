// The one web process of every page: a hidden anchor view that every window's view is related to, and
// the recovery when that process ends (a crash, a memory limit): the pages come back in a new process
// around a new anchor, each in its own window, at the address it showed.

#include "core/log.h"
#include "shell/callback_guard.h"
#include "shell/compat.h"
#include "shell/internal.h"

namespace halcyra {
namespace {

std::string_view termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "ended on request";
  }
  return "unknown";
}

void on_anchor_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  guarded("anchor web process terminated",
          [&] { static_cast<Shell::Impl*>(data)->web_process_ended(reason, "anchor"); });
}

gboolean run_rebuild(gpointer data) {
  guarded("rebuild web views", [&] { static_cast<Shell::Impl*>(data)->rebuild_web_views(); });
  return G_SOURCE_REMOVE;
}

}  // namespace

void Shell::Impl::make_anchor() {
  // The anchor is painted never; its settings are its own and reach no page.
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  anchor = WEBKIT_WEB_VIEW(
      g_object_ref_sink(compat::new_anchor_view(web_context, settings, config.automation_allowed)));
  g_object_unref(settings);
  g_signal_connect(anchor, "web-process-terminated", G_CALLBACK(on_anchor_process_terminated), this);
}

void Shell::Impl::web_process_ended(WebKitWebProcessTerminationReason reason, std::string_view seen_by) {
  // Every view in the process reports the same end; one rebuild answers them all.
  if (rebuild_source != 0) {
    return;
  }
  const auto wait = rebuild_backoff.ended(RebuildBackoff::Clock::now());
  log::error(log::kLibTarget, "The web process of the pages ended; rebuilding every page in a new one",
             {{"reason", termination_reason(reason)},
              {"window", seen_by},
              {"windows", windows.size()},
              {"wait_ms", wait.count()}});
  rebuild_source = wait.count() == 0
                       ? g_idle_add_full(G_PRIORITY_HIGH_IDLE, run_rebuild, this, nullptr)
                       : g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(wait.count()), run_rebuild,
                                            this, nullptr);
}

void Shell::Impl::rebuild_web_views() {
  rebuild_source = 0;
  rebuild_backoff.rebuilt(RebuildBackoff::Clock::now());
  WebKitWebView* old_anchor = anchor;
  g_signal_handlers_disconnect_by_data(old_anchor, this);
  make_anchor();
  // A copy: nothing here should close a window, but the list must not change under the loop if it did.
  const std::vector<std::string> labels = creation_order;
  for (const auto& label : labels) {
    if (auto found = windows.find(label); found != windows.end()) {
      found->second->impl().replace_web_view();
    }
  }
  g_object_unref(old_anchor);
  log::info(log::kLibTarget, "Pages rebuilt in a new web process", {{"windows", labels.size()}});
}

}  // namespace halcyra
