/*
 * Turns plain WebKit calls in the shell's sources into calls through a table of function pointers.
 * One list macro names the functions: expanded here it declares the table's fields, and expanded
 * in the source that opens the library it makes one `dlsym` lookup for each name. The redirects at
 * the end replace a function's name with an expression that fetches the table and picks the field,
 * so the first WebKit call of the run can itself open the library, or end the program. WebKit's
 * headers have to be included before the redirects, which would otherwise rewrite the declarations
 * that the fields take their types from.
 */
#pragma once

// WebKit, opened when the first page is made instead of when the program starts. WebKit's libraries and
// what they bring (some eighty libraries more than GTK's: JavaScriptCore, GStreamer, ICU, the speech
// voices) take about 100 ms to load and relocate; linked to the program, all of that would come before
// `main()` and so before the tray icon. The shell is compiled against WebKit's headers, and every
// WebKit, JavaScriptCore and libsoup function it calls is listed here and reached through a table that
// `open()` fills from the opened library. Each name stands twice, in the list and in its redirect at the
// end (a macro cannot define macros). Nothing links the libraries themselves, so a call to a function
// missing from either place fails the build.
//
// The shell's sources include this header instead of <webkit2/webkit2.h>.

#include <webkit2/webkit2.h>

#include <expected>
#include <string>

// The expansions follow each other without a separator, so the macro passed as X must end each one
// itself, as the field macro does with its semicolon. The `_get_type` entries serve GObject's
// macros: `WEBKIT_TYPE_WEB_VIEW` expands to a call to `webkit_web_view_get_type()`, so a cast or
// type check needs them in the table. The lookups go in the order of this list and stop at the
// first name that is not found, and the whole table then counts as unusable. A new entry therefore
// raises what the installed WebKit must offer even for pages that never use it.
#define HALCYRA_WEBKIT_FUNCTIONS(X)                                         \
  X(jsc_context_get_type)                                                   \
  X(jsc_value_get_context)                                                  \
  X(jsc_value_is_undefined)                                                 \
  X(jsc_value_new_string)                                                   \
  X(jsc_value_to_json)                                                      \
  X(soup_message_headers_append)                                            \
  X(soup_message_headers_new)                                               \
  X(webkit_application_info_new)                                            \
  X(webkit_application_info_set_name)                                       \
  X(webkit_application_info_set_version)                                    \
  X(webkit_application_info_unref)                                          \
  X(webkit_automation_session_get_id)                                       \
  X(webkit_automation_session_get_type)                                     \
  X(webkit_automation_session_set_application_info)                         \
  X(webkit_memory_pressure_settings_free)                                   \
  X(webkit_memory_pressure_settings_new)                                    \
  X(webkit_memory_pressure_settings_set_poll_interval)                      \
  X(webkit_navigation_action_get_modifiers)                                 \
  X(webkit_navigation_action_get_mouse_button)                              \
  X(webkit_navigation_action_get_navigation_type)                           \
  X(webkit_navigation_action_get_request)                                   \
  X(webkit_navigation_policy_decision_get_navigation_action)                \
  X(webkit_navigation_policy_decision_get_type)                             \
  X(webkit_policy_decision_ignore)                                          \
  X(webkit_policy_decision_use)                                             \
  X(webkit_response_policy_decision_get_type)                               \
  X(webkit_response_policy_decision_is_mime_type_supported)                 \
  X(webkit_script_message_reply_ref)                                        \
  X(webkit_script_message_reply_return_value)                               \
  X(webkit_script_message_reply_unref)                                      \
  X(webkit_security_manager_register_uri_scheme_as_cors_enabled)            \
  X(webkit_security_manager_register_uri_scheme_as_secure)                  \
  X(webkit_settings_new)                                                    \
  X(webkit_settings_set_enable_developer_extras)                            \
  X(webkit_settings_set_enable_page_cache)                                  \
  X(webkit_settings_set_hardware_acceleration_policy)                       \
  X(webkit_settings_set_javascript_can_open_windows_automatically)          \
  X(webkit_uri_request_get_uri)                                             \
  X(webkit_uri_scheme_request_finish_error)                                 \
  X(webkit_uri_scheme_request_finish_with_response)                         \
  X(webkit_uri_scheme_request_get_uri)                                      \
  X(webkit_uri_scheme_response_new)                                         \
  X(webkit_uri_scheme_response_set_content_type)                            \
  X(webkit_uri_scheme_response_set_http_headers)                            \
  X(webkit_uri_scheme_response_set_status)                                  \
  X(webkit_user_content_manager_add_script)                                 \
  X(webkit_user_content_manager_new)                                        \
  X(webkit_user_content_manager_register_script_message_handler_with_reply) \
  X(webkit_user_content_manager_remove_all_scripts)                         \
  X(webkit_user_script_new)                                                 \
  X(webkit_user_script_unref)                                               \
  X(webkit_web_context_get_security_manager)                                \
  X(webkit_web_context_get_type)                                            \
  X(webkit_web_context_get_website_data_manager)                            \
  X(webkit_web_context_register_uri_scheme)                                 \
  X(webkit_web_context_set_automation_allowed)                              \
  X(webkit_web_context_set_cache_model)                                     \
  X(webkit_web_view_call_async_javascript_function)                         \
  X(webkit_web_view_call_async_javascript_function_finish)                  \
  X(webkit_web_view_evaluate_javascript)                                    \
  X(webkit_web_view_evaluate_javascript_finish)                             \
  X(webkit_web_view_get_type)                                               \
  X(webkit_web_view_get_uri)                                                \
  X(webkit_web_view_load_uri)                                               \
  X(webkit_web_view_set_background_color)                                   \
  X(webkit_website_data_manager_clear)                                      \
  X(webkit_website_data_manager_get_type)

namespace halcyra::webkit_library {

// WebKitGTK's 4.1 interface; its number stays the same across WebKit's releases.
inline constexpr const char* kLibraryName = "libwebkit2gtk-4.1.so.0";

// Holds one pointer for each listed function, with the type from WebKit's own header, so the
// compiler checks arguments and results as in a direct call. A load that fails part way leaves the
// pointers after that point null, which is why `functions()` gives out the table only after a
// complete load.
struct Functions {
// `decltype` does not evaluate its operand, so taking the address here asks the linker for
// nothing. The leading `::` picks WebKit's global function instead of the field of the same name:
// `webkit_settings_new` gives `decltype(&::webkit_settings_new) webkit_settings_new = nullptr;`.
#define HALCYRA_WEBKIT_FIELD(name) decltype(&::name) name = nullptr;
  // This has to stand above the redirects: with them in force the name would be replaced as it
  // passes through the list, and neither the type nor the field would compile.
  HALCYRA_WEBKIT_FUNCTIONS(HALCYRA_WEBKIT_FIELD)
#undef HALCYRA_WEBKIT_FIELD
};

// Opens the library and looks up every function in it and the libraries it loads, once. Thread-safe;
// later calls give the first call's answer.
std::expected<void, std::string> open();

// The functions. Opens the library on first use; ends the program when it cannot be opened, which
// `open()` reports as an error instead (the shell calls it before making its first page).
const Functions& functions();

}  // namespace halcyra::webkit_library

#ifndef HALCYRA_WEBKIT_LIBRARY_DEFINITION
// The redirects take no parameters, so a name is also replaced where it is not called, for
// instance when it is passed on as a callback. `jsc_context_get_type()` becomes
// `(::halcyra::webkit_library::functions().jsc_context_get_type)()`; the preprocessor does not
// expand a macro again inside its own expansion, so the field's name at the end stays as it is. A
// source under these redirects cannot write `::jsc_context_get_type`, because the replacement
// starts with a parenthesis, nor use a listed name for something of its own.
#define jsc_context_get_type (::halcyra::webkit_library::functions().jsc_context_get_type)
#define jsc_value_get_context (::halcyra::webkit_library::functions().jsc_value_get_context)
#define jsc_value_is_undefined (::halcyra::webkit_library::functions().jsc_value_is_undefined)
#define jsc_value_new_string (::halcyra::webkit_library::functions().jsc_value_new_string)
// JSON has no form for undefined, so window.h gives a script result the text "null" in that case;
// `jsc_value_is_undefined` is what tells an undefined value from a real null.
#define jsc_value_to_json (::halcyra::webkit_library::functions().jsc_value_to_json)
// libsoup's functions come from the same `dlsym` handle as WebKit's: a lookup in a library also
// searches the libraries it depends on, so neither libsoup nor JavaScriptCore needs a `dlopen` of
// its own.
#define soup_message_headers_append (::halcyra::webkit_library::functions().soup_message_headers_append)
#define soup_message_headers_new (::halcyra::webkit_library::functions().soup_message_headers_new)
#define webkit_application_info_new (::halcyra::webkit_library::functions().webkit_application_info_new)
#define webkit_application_info_set_name \
  (::halcyra::webkit_library::functions().webkit_application_info_set_name)
#define webkit_application_info_set_version \
  (::halcyra::webkit_library::functions().webkit_application_info_set_version)
// Application info is reference counted. The automation session takes a reference of its own, so
// whoever made the info still drops theirs with this.
#define webkit_application_info_unref (::halcyra::webkit_library::functions().webkit_application_info_unref)
#define webkit_automation_session_get_id \
  (::halcyra::webkit_library::functions().webkit_automation_session_get_id)
#define webkit_automation_session_get_type \
  (::halcyra::webkit_library::functions().webkit_automation_session_get_type)
#define webkit_automation_session_set_application_info \
  (::halcyra::webkit_library::functions().webkit_automation_session_set_application_info)
// These settings are a plain boxed value without a reference count, so their maker ends them with
// a free, where application info takes an unref.
#define webkit_memory_pressure_settings_free \
  (::halcyra::webkit_library::functions().webkit_memory_pressure_settings_free)
#define webkit_memory_pressure_settings_new \
  (::halcyra::webkit_library::functions().webkit_memory_pressure_settings_new)
#define webkit_memory_pressure_settings_set_poll_interval \
  (::halcyra::webkit_library::functions().webkit_memory_pressure_settings_set_poll_interval)
#define webkit_navigation_action_get_modifiers \
  (::halcyra::webkit_library::functions().webkit_navigation_action_get_modifiers)
// Buttons are numbered from 1, so 0 means that no mouse button started the navigation, and 2 is
// the middle button.
#define webkit_navigation_action_get_mouse_button \
  (::halcyra::webkit_library::functions().webkit_navigation_action_get_mouse_button)
#define webkit_navigation_action_get_navigation_type \
  (::halcyra::webkit_library::functions().webkit_navigation_action_get_navigation_type)
// The request belongs to the action, and the action to its decision, so neither is released by the
// caller; an address needed after the decision is gone has to be copied.
#define webkit_navigation_action_get_request \
  (::halcyra::webkit_library::functions().webkit_navigation_action_get_request)
#define webkit_navigation_policy_decision_get_navigation_action \
  (::halcyra::webkit_library::functions().webkit_navigation_policy_decision_get_navigation_action)
#define webkit_navigation_policy_decision_get_type \
  (::halcyra::webkit_library::functions().webkit_navigation_policy_decision_get_type)
// A policy decision takes one answer, either this or `webkit_policy_decision_use`.
#define webkit_policy_decision_ignore (::halcyra::webkit_library::functions().webkit_policy_decision_ignore)
#define webkit_policy_decision_use (::halcyra::webkit_library::functions().webkit_policy_decision_use)
#define webkit_response_policy_decision_get_type \
  (::halcyra::webkit_library::functions().webkit_response_policy_decision_get_type)
#define webkit_response_policy_decision_is_mime_type_supported \
  (::halcyra::webkit_library::functions().webkit_response_policy_decision_is_mime_type_supported)
// Keeps a reply alive after the signal handler has returned, so that the page's promise can be
// answered later. Each reference taken this way needs a `webkit_script_message_reply_unref`.
#define webkit_script_message_reply_ref \
  (::halcyra::webkit_library::functions().webkit_script_message_reply_ref)
// The list holds no function that answers with an error message, so a failure sent through this
// table has to be told inside the returned value.
#define webkit_script_message_reply_return_value \
  (::halcyra::webkit_library::functions().webkit_script_message_reply_return_value)
#define webkit_script_message_reply_unref \
  (::halcyra::webkit_library::functions().webkit_script_message_reply_unref)
#define webkit_security_manager_register_uri_scheme_as_cors_enabled \
  (::halcyra::webkit_library::functions().webkit_security_manager_register_uri_scheme_as_cors_enabled)
#define webkit_security_manager_register_uri_scheme_as_secure \
  (::halcyra::webkit_library::functions().webkit_security_manager_register_uri_scheme_as_secure)
#define webkit_settings_new (::halcyra::webkit_library::functions().webkit_settings_new)
#define webkit_settings_set_enable_developer_extras \
  (::halcyra::webkit_library::functions().webkit_settings_set_enable_developer_extras)
#define webkit_settings_set_enable_page_cache \
  (::halcyra::webkit_library::functions().webkit_settings_set_enable_page_cache)
#define webkit_settings_set_hardware_acceleration_policy \
  (::halcyra::webkit_library::functions().webkit_settings_set_hardware_acceleration_policy)
#define webkit_settings_set_javascript_can_open_windows_automatically \
  (::halcyra::webkit_library::functions().webkit_settings_set_javascript_can_open_windows_automatically)
#define webkit_uri_request_get_uri (::halcyra::webkit_library::functions().webkit_uri_request_get_uri)
// A scheme request is finished once: with this when there is nothing to serve, or with
// `webkit_uri_scheme_request_finish_with_response`.
#define webkit_uri_scheme_request_finish_error \
  (::halcyra::webkit_library::functions().webkit_uri_scheme_request_finish_error)
#define webkit_uri_scheme_request_finish_with_response \
  (::halcyra::webkit_library::functions().webkit_uri_scheme_request_finish_with_response)
#define webkit_uri_scheme_request_get_uri \
  (::halcyra::webkit_library::functions().webkit_uri_scheme_request_get_uri)
#define webkit_uri_scheme_response_new (::halcyra::webkit_library::functions().webkit_uri_scheme_response_new)
#define webkit_uri_scheme_response_set_content_type \
  (::halcyra::webkit_library::functions().webkit_uri_scheme_response_set_content_type)
// The response takes over the headers it is given, so the caller must not release them afterwards.
#define webkit_uri_scheme_response_set_http_headers \
  (::halcyra::webkit_library::functions().webkit_uri_scheme_response_set_http_headers)
#define webkit_uri_scheme_response_set_status \
  (::halcyra::webkit_library::functions().webkit_uri_scheme_response_set_status)
#define webkit_user_content_manager_add_script \
  (::halcyra::webkit_library::functions().webkit_user_content_manager_add_script)
#define webkit_user_content_manager_new \
  (::halcyra::webkit_library::functions().webkit_user_content_manager_new)
#define webkit_user_content_manager_register_script_message_handler_with_reply \
  (::halcyra::webkit_library::functions()                                      \
       .webkit_user_content_manager_register_script_message_handler_with_reply)
// The list has no function that removes a single script, so to change one, remove them all and add
// again those that are to stay.
#define webkit_user_content_manager_remove_all_scripts \
  (::halcyra::webkit_library::functions().webkit_user_content_manager_remove_all_scripts)
#define webkit_user_script_new (::halcyra::webkit_library::functions().webkit_user_script_new)
#define webkit_user_script_unref (::halcyra::webkit_library::functions().webkit_user_script_unref)
#define webkit_web_context_get_security_manager \
  (::halcyra::webkit_library::functions().webkit_web_context_get_security_manager)
// The list has no constructor for a context, so one is made with `g_object_new` and this type,
// which is also how properties that can be set only at construction are given.
#define webkit_web_context_get_type (::halcyra::webkit_library::functions().webkit_web_context_get_type)
#define webkit_web_context_get_website_data_manager \
  (::halcyra::webkit_library::functions().webkit_web_context_get_website_data_manager)
#define webkit_web_context_register_uri_scheme \
  (::halcyra::webkit_library::functions().webkit_web_context_register_uri_scheme)
#define webkit_web_context_set_automation_allowed \
  (::halcyra::webkit_library::functions().webkit_web_context_set_automation_allowed)
#define webkit_web_context_set_cache_model \
  (::halcyra::webkit_library::functions().webkit_web_context_set_cache_model)
#define webkit_web_view_call_async_javascript_function \
  (::halcyra::webkit_library::functions().webkit_web_view_call_async_javascript_function)
// Belongs in the callback of the call above: it takes that callback's result and gives either a
// value, which the caller must unref, or an error. The evaluate pair below works in the same way.
#define webkit_web_view_call_async_javascript_function_finish \
  (::halcyra::webkit_library::functions().webkit_web_view_call_async_javascript_function_finish)
#define webkit_web_view_evaluate_javascript \
  (::halcyra::webkit_library::functions().webkit_web_view_evaluate_javascript)
#define webkit_web_view_evaluate_javascript_finish \
  (::halcyra::webkit_library::functions().webkit_web_view_evaluate_javascript_finish)
// As with the context, a web view is made from this type with `g_object_new`.
#define webkit_web_view_get_type (::halcyra::webkit_library::functions().webkit_web_view_get_type)
#define webkit_web_view_get_uri (::halcyra::webkit_library::functions().webkit_web_view_get_uri)
#define webkit_web_view_load_uri (::halcyra::webkit_library::functions().webkit_web_view_load_uri)
#define webkit_web_view_set_background_color \
  (::halcyra::webkit_library::functions().webkit_web_view_set_background_color)
// Clearing runs asynchronously, so the data may still be there when this returns.
#define webkit_website_data_manager_clear \
  (::halcyra::webkit_library::functions().webkit_website_data_manager_clear)
#define webkit_website_data_manager_get_type \
  (::halcyra::webkit_library::functions().webkit_website_data_manager_get_type)
#endif
