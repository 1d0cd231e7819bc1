// The web views' shared context: the scheme that serves our pages and imported backgrounds, the
// security settings of that scheme, the page-interface scripts as WebKit objects, the default window
// icon, and WebDriver sessions.

#include "context/asset_request.h"
#include "core/log.h"
#include "core/semver.h"
#include "shell/callback_guard.h"
#include "shell/compat.h"
#include "shell/internal.h"

namespace halcyra {
namespace {

// What the scheme handler needs, owned by the web context (it may outlive the shell by a little while
// the web processes wind down).
struct SchemeServer {
  std::optional<context::AssetTable> assets;
  std::filesystem::path backgrounds;
};

std::expected<ServedFile, std::string> find_file(const SchemeServer& server, const std::string& uri) {
  auto path = own_request_path(uri);
  if (!path) {
    return std::unexpected("not an address of this program");
  }
  if (is_user_background_request(*path)) {
    return serve_user_background(*path, server.backgrounds);
  }
  if (!server.assets) {
    return std::unexpected("no pages are available");
  }
  auto page = context::resolve_asset_request(*server.assets, uri);
  if (!page) {
    return std::unexpected("no page answers this address and there is no /index.html");
  }
  return ServedFile{std::move(page->path), std::string(page->content_type),
                    std::string(page->bytes.begin(), page->bytes.end())};
}

void finish_with_error(WebKitURISchemeRequest* request, const std::string& reason) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, reason.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void answer_request(WebKitURISchemeRequest* request, const SchemeServer& server) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  auto file = find_file(server, uri);
  if (!file) {
    log::debug(log::kLibTarget, "Page request not answered", {{"url", uri}, {"reason", file.error()}});
    finish_with_error(request, file.error());
    return;
  }
  auto* held = new std::string(std::move(file->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      held->data(), held->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, held);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, file->content_type.c_str());
  // The content type above reaches the loader; scripts reading the response's headers need it as a
  // header too. The response takes the headers over.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", file->content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  // Every request is finished, even when answering it failed with an exception: an unfinished request
  // would leave its page loading for ever.
  const bool answered = guarded("serve page request", false, [&] {
    answer_request(request, *static_cast<const SchemeServer*>(data));
    return true;
  });
  if (!answered) {
    guarded("fail page request", [&] { finish_with_error(request, "internal error"); });
  }
}

WebKitWebView* automation_web_view(WebKitAutomationSession*, gpointer data) {
  return guarded("automation web view", static_cast<WebKitWebView*>(nullptr), [&]() -> WebKitWebView* {
    auto& impl = *static_cast<Shell::Impl*>(data);
    Window* window = nullptr;
    if (impl.automation_chooser) {
      window = impl.automation_chooser();
    } else if (!impl.creation_order.empty()) {
      auto found = impl.windows.find(impl.creation_order.front());
      window = found == impl.windows.end() ? nullptr : found->second.get();
    }
    return window == nullptr ? nullptr : window->impl().view;
  });
}

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  guarded("automation started", [&] {
    auto& impl = *static_cast<Shell::Impl*>(data);
    if (impl.automation != nullptr) {
      g_signal_handlers_disconnect_by_data(impl.automation, &impl);
      g_object_unref(impl.automation);
    }
    impl.automation = WEBKIT_AUTOMATION_SESSION(g_object_ref(session));
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, impl.config.app.name.c_str());
    if (auto version = SemVer::parse(impl.config.app.version)) {
      webkit_application_info_set_version(info, static_cast<guint64>(version->major),
                                          static_cast<guint64>(version->minor),
                                          static_cast<guint64>(version->patch));
    }
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(automation_web_view), &impl);
    log::info(log::kLibTarget, "WebDriver session started",
              {{"session", webkit_automation_session_get_id(session)}});
  });
}

}  // namespace

std::expected<void, std::string> Shell::Impl::make_web_context() {
  if (auto opened = webkit_library::open(); !opened) {
    return std::unexpected(opened.error());
  }
  web_context = compat::new_web_context(config.paths.data_dir);
  // Making the context was our process's last use of EGL (it found none); the web process needs it.
  restore_gl_for_web_process();
  if (web_context == nullptr) {
    return std::unexpected("Failed to create the web view context");
  }
  auto* server = new SchemeServer{config.assets, config.paths.data_dir / "backgrounds"};
  webkit_web_context_register_uri_scheme(web_context, std::string(kPageScheme).c_str(), serve_request, server,
                                         [](gpointer data) { delete static_cast<SchemeServer*>(data); });
  // Our pages are a secure context (module scripts, storage, fetch among themselves).
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kPageScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kPageScheme).c_str());
  // A small memory cache, not none: without one, every page that shows a picture keeps its own decoded
  // copy, held by its document until the garbage collector takes the document, which for pages as
  // quiet as ours can be many breaks later (each break window's background stayed, 9-38 MiB a window,
  // break after break). With it, the break windows share one decoded picture, and a closed window's
  // picture goes when the cache is emptied behind it (`drop_unused_cache`).
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  if (config.automation_allowed) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(automation_started), this);
  }
  for (const auto text : config.page_scripts) {
    page_scripts.push_back(
        webkit_user_script_new(std::string(text).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  }
  make_anchor();
  return {};
}

void Shell::Impl::drop_unused_cache() {
  // The cache would keep a closed break window's background decoded (9 MiB for a screen-sized picture)
  // until the next break; what open pages still show stays with them. The next page that needs a
  // picture reads and decodes it again, some tens of milliseconds.
  if (web_context == nullptr) {
    return;
  }
  webkit_website_data_manager_clear(webkit_web_context_get_website_data_manager(web_context),
                                    WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, nullptr, nullptr, nullptr);
}

}  // namespace halcyra
