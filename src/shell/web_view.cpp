// The web view of a window: its scripts, the per-load nonce, the page bridge's message handler, the
// navigation policy that keeps it on our own pages, and script evaluation.

#include <atomic>
#include <mutex>

#include "core/log.h"
#include "shell/bridge_protocol.h"
#include "shell/callback_guard.h"
#include "shell/compat.h"
#include "shell/internal.h"

namespace halcyra {

// The WebKit side of one page call still to be answered. A call is answered exactly once: by the
// command's reply, or, if the reply never comes, when the last holder lets go. WebKit objects are only
// touched on the main thread; a reply from a task is carried there.
class PendingReply {
 public:
  PendingReply(std::shared_ptr<MainThread> main, WebKitScriptMessageReply* reply, JSCContext* context)
      : m_main(std::move(main)),
        m_handles(Handles{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))}) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() { answer(std::unexpected(std::string("The call ended without a reply"))); }

  void answer(CommandReply reply) {
    std::optional<Handles> handles;
    {
      std::lock_guard lock(m_mutex);
      handles.swap(m_handles);
    }
    if (!handles) {
      return;
    }
    if (m_main->is_main_thread()) {
      send(*handles, reply);
      return;
    }
    auto posted = m_main->post([handles = *handles, reply = std::move(reply)] { send(handles, reply); });
    if (!posted) {
      // The loop is gone and so is the page; the WebKit objects must not be released off the main thread.
      log::debug(log::kLibTarget, "A reply came after the event loop ended");
    }
  }

 private:
  struct Handles {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
  };

  static void send(const Handles& handles, const CommandReply& reply) {
    const std::string text = bridge_reply_text(reply);
    JSCValue* value = jsc_value_new_string(handles.context, text.c_str());
    webkit_script_message_reply_return_value(handles.reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(handles.reply);
    g_object_unref(handles.context);
  }

  std::shared_ptr<MainThread> m_main;
  std::mutex m_mutex;
  std::optional<Handles> m_handles;
};

namespace {

// A link the user followed with the primary button (or the keyboard), without Alt or Super, which ask
// for something else than opening it.
bool is_plain_link_activation(WebKitNavigationAction* action) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    return false;
  }
  const guint button = webkit_navigation_action_get_mouse_button(action);
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  return button <= 1 && (modifiers & (GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK)) == 0;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  return guarded("decide policy", FALSE, [&] {
    return static_cast<Window::Impl*>(data)->decide_policy(decision, type) ? TRUE : FALSE;
  });
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) {
    return;
  }
  guarded("load committed", [&] { static_cast<Window::Impl*>(data)->on_load_committed(); });
}

gboolean on_script_message_received(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer data) {
  guarded("script message", [&] { static_cast<Window::Impl*>(data)->on_script_message(value, reply); });
  return TRUE;
}

// The address follows the page's own history changes too. A view whose process has ended forgets its
// address, so the last one of ours is kept for the rebuild.
void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  guarded("web view address", [&] {
    const char* uri = webkit_web_view_get_uri(view);
    if (uri != nullptr && is_own_origin(uri)) {
      static_cast<Window::Impl*>(data)->shown_address = uri;
    }
  });
}

// The web view asks to be closed (a WebDriver session closing its window): the window goes with it.
void on_view_close(WebKitWebView*, gpointer data) {
  guarded("web view close", [&] {
    auto& impl = *static_cast<Window::Impl*>(data);
    if (!impl.destroying && impl.window != nullptr) {
      gtk_widget_destroy(GTK_WIDGET(impl.window));
    }
  });
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  guarded("web process terminated", [&] {
    auto& impl = *static_cast<Window::Impl*>(data);
    impl.shell.web_process_ended(reason, impl.description.label);
  });
}

// A secondary click the page left alone: the window may open a menu of its own instead of the view's.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent* event, WebKitHitTestResult*,
                         gpointer data) {
  return guarded("context menu", FALSE, [&] {
    const auto& handler = static_cast<Window::Impl*>(data)->context_menu_handler;
    return handler && handler(ContextMenuRequest{event}) ? TRUE : FALSE;
  });
}

struct ScriptJob {
  ScriptCallback done;
};

void finish_script(GObject* source, GAsyncResult* result, gpointer data, bool async_function) {
  std::unique_ptr<ScriptJob> job(static_cast<ScriptJob*>(data));
  guarded("script finished", [&] {
    GError* error = nullptr;
    JSCValue* value =
        async_function
            ? webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error)
            : webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    ScriptResult outcome;
    if (error != nullptr) {
      outcome = std::unexpected(std::string(error->message));
      g_error_free(error);
    } else {
      outcome = compat::value_to_json(value);
    }
    if (value != nullptr) {
      g_object_unref(value);
    }
    if (job->done) {
      job->done(std::move(outcome));
    }
  });
}

}  // namespace

std::expected<void, std::string> Window::Impl::make_web_view() {
  if (auto made = make_view_objects(); !made) {
    return made;
  }
  if (description.title_strip) {
    // The strip lies over the page, as a title bar drawn over full-size content does.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), make_title_strip(*this));
    gtk_container_add(GTK_CONTAINER(window), overlay);
  } else {
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  }
  return {};
}

std::expected<void, std::string> Window::Impl::make_view_objects() {
  if (shell.web_context == nullptr) {
    if (auto made = shell.make_web_context(); !made) {
      return made;
    }
  }
  content = webkit_user_content_manager_new();
  const std::string handler(kBridgeHandlerName);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(),
                                                                              nullptr)) {
    return std::unexpected("Failed to register the page bridge's message handler");
  }
  g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(on_script_message_received), this);
  // Settings go in at construction, so the page is set up for the way it is painted from the start.
  WebKitSettings* settings = webkit_settings_new();
  // A page restored from the back-forward cache would come back with the nonce of an earlier load.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Every page is painted in software; see "Painting" in the architecture notes for the figures.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  view = WEBKIT_WEB_VIEW(g_object_ref_sink(compat::new_related_view(shell.anchor, content, settings)));
  g_object_unref(settings);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);
  if (description.background) {
    const Rgba& colour = *description.background;
    const GdkRGBA rgba{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
    webkit_web_view_set_background_color(view, &rgba);
  }
  arm_next_load();
  return {};
}

void Window::Impl::replace_web_view() {
  // The page that was on screen comes back; a view that never got as far as an address of ours loads
  // the window's first route.
  const std::string address = shown_address.empty() ? page_url(description.route) : shown_address;
  // The old page is gone: its unanswered calls are refused and script results still expected from it
  // end in an error now, instead of never.
  for (const auto& weak : pending_replies) {
    if (auto pending = weak.lock()) {
      pending->answer(
          std::unexpected(std::string("The page's web process ended before the call was answered")));
    }
  }
  pending_replies.clear();
  g_cancellable_cancel(cancellable);
  g_object_unref(cancellable);
  cancellable = g_cancellable_new();
  shell.events.forget(description.label);

  GtkWidget* holder = view == nullptr ? nullptr : gtk_widget_get_parent(GTK_WIDGET(view));
  const bool had_focus = view != nullptr && gtk_widget_has_focus(GTK_WIDGET(view));
  if (content != nullptr) {
    g_signal_handlers_disconnect_by_data(content, this);
    g_clear_object(&content);
  }
  if (view != nullptr) {
    g_signal_handlers_disconnect_by_data(view, this);
    if (holder != nullptr) {
      gtk_container_remove(GTK_CONTAINER(holder), GTK_WIDGET(view));
    }
    g_clear_object(&view);
  }
  if (auto made = make_view_objects(); !made) {
    log::error(log::kLibTarget, "Failed to rebuild a page after its web process ended",
               {{"window", description.label}, {"error", made.error()}});
    return;
  }
  gtk_container_add(GTK_CONTAINER(holder != nullptr ? holder : GTK_WIDGET(window)), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  if (had_focus) {
    gtk_widget_grab_focus(GTK_WIDGET(view));
  }
  webkit_web_view_load_uri(view, address.c_str());
}

void Window::Impl::arm_next_load() {
  // The scripts a document gets are those the web view holds when the document is created, so the
  // next load's transport (with its own nonce) goes in as soon as the current page has committed.
  armed_nonce = new_bridge_nonce();
  webkit_user_content_manager_remove_all_scripts(content);
  WebKitUserScript* transport = webkit_user_script_new(
      transport_script(description.label, armed_nonce).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, transport);
  webkit_user_script_unref(transport);
  for (WebKitUserScript* script : shell.page_scripts) {
    webkit_user_content_manager_add_script(content, script);
  }
  if (!description.init_script.empty()) {
    WebKitUserScript* own =
        webkit_user_script_new(description.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, own);
    webkit_user_script_unref(own);
  }
}

void Window::Impl::on_load_committed() {
  current_nonce = armed_nonce;
  // The new document starts without listeners: the callbacks of the old one are gone.
  shell.events.forget(description.label);
  arm_next_load();
}

void Window::Impl::on_script_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(shell.main, reply, jsc_value_get_context(value));
  std::erase_if(pending_replies, [](const std::weak_ptr<PendingReply>& weak) { return weak.expired(); });
  pending_replies.push_back(pending);
  const char* uri = webkit_web_view_get_uri(view);
  const std::string document = uri == nullptr ? std::string() : std::string(uri);
  auto message = parse_bridge_message(compat::value_to_json(value));
  if (!message) {
    log::warn(log::kLibTarget, "Refused a page message",
              {{"window", description.label}, {"reason", message.error()}});
    pending->answer(std::unexpected(message.error()));
    return;
  }
  if (auto sender = check_bridge_sender(document, current_nonce, message->nonce); !sender) {
    log::warn(log::kLibTarget, "Refused a page message",
              {{"window", description.label}, {"reason", sender.error()}});
    pending->answer(std::unexpected(std::string("The message did not come from this window's page")));
    return;
  }
  // A copy: the call may close this very window, which deletes this object before route() returns.
  const std::string label = description.label;
  shell.router.route(label, std::move(*message),
                     [pending](CommandReply answer) { pending->answer(std::move(answer)); });
}

bool Window::Impl::decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Nothing is ever downloaded: a response the view cannot show is dropped.
    if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
      webkit_policy_decision_ignore(decision);
      return true;
    }
    return false;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = target == nullptr ? std::string() : std::string(target);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_origin(url)) {
    webkit_policy_decision_use(decision);
    return true;
  }
  webkit_policy_decision_ignore(decision);
  if (is_link_for_opener(url) && is_plain_link_activation(action)) {
    log::debug(log::kLibTarget, "Link handed to the URL opener",
               {{"window", description.label}, {"url", url}});
    if (shell.link_handler) {
      shell.link_handler(LinkClick{url, description.label});
    }
    return true;
  }
  log::warn(log::kLibTarget, "Refused a navigation away from the program's pages",
            {{"window", description.label}, {"url", url}});
  return true;
}

void evaluate_in_view(WebKitWebView* view, GCancellable* cancellable, std::string_view script,
                      ScriptCallback done) {
  webkit_web_view_evaluate_javascript(
      view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        finish_script(source, result, data, false);
      },
      new ScriptJob{std::move(done)});
}

void call_async_in_view(WebKitWebView* view, GCancellable* cancellable, std::string_view body,
                        ScriptCallback done) {
  webkit_web_view_call_async_javascript_function(
      view, body.data(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) { finish_script(source, result, data, true); },
      new ScriptJob{std::move(done)});
}

}  // namespace halcyra
