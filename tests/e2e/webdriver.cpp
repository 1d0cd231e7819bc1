/*
 * Drives pages through WebKitWebDriver by sending WebDriver commands as JSON over HTTP with
 * libcurl. The service start picks a port, launches the driver on it and waits for an answer
 * before handing out a connection; a session is then created on that connection and ended by its
 * destructor. Session commands build a path under the session's id and pass through one request
 * function, which turns transport errors, malformed replies and driver errors alike into an error
 * string. Page commands act on the window the session last switched to, so choose the window
 * before running scripts or clicking.
 */
#include "e2e/webdriver.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/json/json.h"

namespace halcyra::e2e {
namespace {

// libcurl may deliver a reply in several pieces, so each is appended. Returning any count other
// than the bytes offered would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// libcurl's progress callback: a non-zero answer ends the transfer.
int check_give_up(void* give_up, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return (*static_cast<const GiveUp*>(give_up))() ? 1 : 0;
}

// A port that was free a moment ago; the driver takes it right away.
std::expected<int, std::string> free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    return std::unexpected(std::string("no socket"));
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose an unused port; getsockname then reads back which one it was.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return std::unexpected(std::string("no free port"));
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace

// Sends one command and returns the reply's "value" member. The HTTP status is not looked at:
// success or failure is read from the JSON alone. A null body sends none, and an empty give_up
// leaves the transfer bounded only by its timeout.
DriverResult DriverConnection::request(std::string_view method, std::string_view path,
                                       const std::string* body, const GiveUp& give_up) const {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    return std::unexpected(std::string("curl_easy_init failed"));
  }
  const std::string url = m_base + std::string(path);
  const std::string verb(method);
  std::string received;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  // This limits the whole transfer, so a command the driver holds for longer, such as a page load
  // or an element wait over 60 seconds, ends here as a curl error.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  // Keeps libcurl from using signals for its timeouts, which matters in a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (give_up) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, check_give_up);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &give_up);
    // libcurl leaves progress reporting off by default, and the callback would never run without
    // this.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }
  if (body != nullptr) {
    // libcurl keeps this pointer without copying the text, so the body must stay alive until the
    // transfer has finished. This option alone would imply POST; the custom request set above
    // still decides the verb.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
  }
  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) {
    return std::unexpected(fmt::format("{} {}: {}", verb, url, curl_easy_strerror(code)));
  }
  // With exceptions turned off, text that is not JSON gives a discarded value, which the next
  // check turns into an error.
  auto parsed = nlohmann::json::parse(received, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("value")) {
    return std::unexpected(fmt::format("{} {}: unexpected reply {}", verb, url, received));
  }
  const auto& value = parsed["value"];
  // A driver failure arrives as an object inside "value": {"error": "no such element", "message":
  // "gone"} becomes "no such element: gone".
  if (value.is_object() && value.contains("error")) {
    return std::unexpected(
        fmt::format("{}: {}", value["error"].get<std::string>(), value.value("message", "")));
  }
  return value;
}

DriverResult DriverConnection::get(std::string_view path) const {
  return request("GET", path, nullptr, {});
}

DriverResult DriverConnection::post(std::string_view path, const nlohmann::json& body,
                                    const GiveUp& give_up) const {
  const std::string text = body.dump();
  return request("POST", path, &text, give_up);
}

DriverResult DriverConnection::remove(std::string_view path) const {
  return request("DELETE", path, nullptr, {});
}

std::expected<WebDriverService, std::string> WebDriverService::start() {
  auto port = free_port();
  if (!port) {
    return std::unexpected(port.error());
  }
  auto process = ChildProcess::spawn({"WebKitWebDriver", fmt::format("--port={}", *port)});
  if (!process) {
    return std::unexpected(process.error());
  }
  DriverConnection connection(fmt::format("http://127.0.0.1:{}", *port));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A refused connection counts as not ready yet, so the loop asks again every 20 ms while the
  // driver starts. The deadline is looked at only after a failed request.
  while (!connection.get("/status")) {
    if (std::chrono::steady_clock::now() > deadline) {
      return std::unexpected(std::string("WebKitWebDriver did not answer"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WebDriverService(std::move(*process), std::move(connection));
}

std::expected<Session, std::string> Session::create(const DriverConnection& driver, const std::string& binary,
                                                    const std::vector<std::string>& args,
                                                    const GiveUp& give_up) {
  const nlohmann::json capabilities = {
      {"capabilities",
       {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", binary}, {"args", args}}}}}}}};
  auto created = driver.post("/session", capabilities, give_up);
  if (!created) {
    return std::unexpected(created.error());
  }
  return Session(driver, created->at("sessionId").get<std::string>());
}

// Emptying the source's id leaves one owner of the session; otherwise the moved-from object's
// destructor would end it while still in use.
Session::Session(Session&& other) noexcept : m_driver(other.m_driver), m_id(std::exchange(other.m_id, {})) {}

Session::~Session() {
  if (!m_id.empty()) {
    (void)m_driver->remove("/session/" + m_id);
  }
}

std::string Session::path(std::string_view rest) const {
  return "/session/" + m_id + std::string(rest);
}

std::expected<std::vector<std::string>, std::string> Session::window_handles() const {
  auto handles = m_driver->get(path("/window/handles"));
  if (!handles) {
    return std::unexpected(handles.error());
  }
  return handles->get<std::vector<std::string>>();
}

DriverResult Session::switch_to(const std::string& handle) const {
  return m_driver->post(path("/window"), {{"handle", handle}});
}

// Tries each window in turn and stays on the first whose page reports this label. Without a match
// it returns false, with the session left on the last window it could switch to.
bool Session::switch_to_label(std::string_view label) const {
  auto handles = window_handles();
  if (!handles) {
    return false;
  }
  for (const auto& handle : *handles) {
    // A window may have closed since the handles were listed, so a failed switch moves on to the
    // next.
    if (!switch_to(handle)) {
      continue;
    }
    auto found = execute("return window.__HALCYRA_IPC__ ? window.__HALCYRA_IPC__.label : null;");
    if (found && found->is_string() && *found == label) {
      return true;
    }
  }
  return false;
}

// The text is run as a function body: it needs its own "return" to give a result, and reads the
// args as arguments[0] and onwards.
DriverResult Session::execute(std::string_view body, const nlohmann::json& args) const {
  return m_driver->post(path("/execute/sync"), {{"script", std::string(body)}, {"args", args}});
}

// Here the driver appends a callback as the script's last argument, and the result is what the
// script passes to it.
DriverResult Session::execute_async(std::string_view body, const nlohmann::json& args) const {
  return m_driver->post(path("/execute/async"), {{"script", std::string(body)}, {"args", args}});
}

std::expected<std::string, std::string> Session::find_element(std::string_view css) const {
  auto found = m_driver->post(path("/element"), {{"using", "css selector"}, {"value", std::string(css)}});
  if (!found) {
    return std::unexpected(found.error());
  }
  // The W3C name of the key that holds an element's reference.
  constexpr std::string_view kElementKey = "element-6066-11e4-a52e-4f735466cecf";
  if (!found->is_object() || !found->contains(kElementKey) || !found->at(kElementKey).is_string()) {
    return std::unexpected("no element reference in " + found->dump());
  }
  return found->at(kElementKey).get<std::string>();
}

DriverResult Session::click_element(const std::string& element) const {
  // The command takes no parameters, but WebDriver expects a JSON object as the body of a POST.
  return m_driver->post(path("/element/" + element + "/click"), nlohmann::json::object());
}

DriverResult Session::click(std::string_view css) const {
  auto element = find_element(css);
  if (!element) {
    return std::unexpected(std::string(css) + ": " + element.error());
  }
  return click_element(*element);
}

DriverResult Session::set_implicit_wait(std::chrono::milliseconds limit) const {
  return m_driver->post(path("/timeouts"), {{"implicit", limit.count()}});
}

DriverResult Session::navigate(std::string_view url) const {
  return m_driver->post(path("/url"), {{"url", std::string(url)}});
}

DriverResult Session::set_page_load_timeout(std::chrono::milliseconds limit) const {
  return m_driver->post(path("/timeouts"), {{"pageLoad", limit.count()}});
}

DriverResult Session::current_url() const {
  return m_driver->get(path("/url"));
}

// A missing element, an element without text and a failed script all give an empty string, so
// callers cannot tell them apart.
std::string text_of(const Session& session, std::string_view css) {
  auto text =
      session.execute("const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : '';",
                      nlohmann::json::array({css}));
  return text && text->is_string() ? text->get<std::string>() : std::string();
}

}  // namespace halcyra::e2e
