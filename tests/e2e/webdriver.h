#pragma once

// A small WebDriver client over libcurl, enough to drive the program's web views through
// WebKitWebDriver: sessions, window handles, scripts, navigation. Every request has a time limit, so a
// program that hangs fails the test instead of stalling it.

#include <chrono>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"

namespace halcyra::e2e {

// The answer of one request: the "value" of a successful reply, or the WebDriver error ("error: message").
using DriverResult = std::expected<nlohmann::json, std::string>;

// Answers true once a request in flight is no longer worth waiting for; checked about once a second.
using GiveUp = std::function<bool()>;

class DriverConnection {
 public:
  explicit DriverConnection(std::string base_url) : m_base(std::move(base_url)) {}

  DriverResult get(std::string_view path) const;
  DriverResult post(std::string_view path, const nlohmann::json& body, const GiveUp& give_up = {}) const;
  DriverResult remove(std::string_view path) const;

 private:
  DriverResult request(std::string_view method, std::string_view path, const std::string* body,
                       const GiveUp& give_up) const;
  std::string m_base;
};

// One WebKitWebDriver process on a free local port.
class WebDriverService {
 public:
  // Starts WebKitWebDriver with the test's environment and waits until it answers.
  static std::expected<WebDriverService, std::string> start();

  const DriverConnection& connection() const { return m_connection; }

 private:
  WebDriverService(ChildProcess process, DriverConnection connection)
      : m_process(std::move(process)), m_connection(std::move(connection)) {}

  ChildProcess m_process;
  DriverConnection m_connection;
};

class Session {
 public:
  // Starts `binary` with `args` as the browser of a new session. The driver notices a browser that ended
  // before the session was made only when its own time limit passes; `give_up` ends the wait earlier.
  static std::expected<Session, std::string> create(const DriverConnection& driver, const std::string& binary,
                                                    const std::vector<std::string>& args,
                                                    const GiveUp& give_up = {});
  Session(Session&& other) noexcept;
  Session& operator=(Session&&) = delete;
  ~Session();

  // The handles of the browsing contexts (one per web view), and the current one.
  std::expected<std::vector<std::string>, std::string> window_handles() const;
  DriverResult switch_to(const std::string& handle) const;
  // Switches to the web view of the window with this label; false when there is none.
  bool switch_to_label(std::string_view label) const;

  // Runs a script body in the current page and answers its return value.
  DriverResult execute(std::string_view body, const nlohmann::json& args = nlohmann::json::array()) const;
  // Runs a script body that calls `done(value)` (the last argument) when it has an answer.
  DriverResult execute_async(std::string_view body,
                             const nlohmann::json& args = nlohmann::json::array()) const;

  // The reference of the first element that a CSS selector matches, waiting up to the session's implicit
  // wait for it; an error when there is none.
  std::expected<std::string, std::string> find_element(std::string_view css) const;
  // Clicks an element as a user would: scrolled into view, at its centre, through real input events.
  DriverResult click_element(const std::string& element) const;
  // Finds the first element a CSS selector matches and clicks it.
  DriverResult click(std::string_view css) const;
  // How long element lookups wait for an element to appear.
  DriverResult set_implicit_wait(std::chrono::milliseconds limit) const;

  DriverResult navigate(std::string_view url) const;
  DriverResult set_page_load_timeout(std::chrono::milliseconds limit) const;
  DriverResult current_url() const;

 private:
  Session(const DriverConnection& driver, std::string id) : m_driver(&driver), m_id(std::move(id)) {}
  std::string path(std::string_view rest) const;

  const DriverConnection* m_driver;
  std::string m_id;
};

// The trimmed text of the first element that a CSS selector matches; empty when there is none.
std::string text_of(const Session& session, std::string_view css);

}  // namespace halcyra::e2e
