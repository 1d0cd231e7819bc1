// The whole update road on the real program: a copy installed in a prefix of the test's own finds a newer
// version at a local https server, shows "Update Available" in its tray, installs it through the settings
// page's About section and comes back as that version in the same process.
//
// Both programs are the test flavours of the build (CMake: halcyra_e2e_program and
// halcyra_e2e_next_program), which take the update endpoint, key and trusted certificate from the
// environment; the second reports the next patch version.

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "e2e/program_fixture.h"
#include "support/https_test_server.h"
#include "support/status_notifier_watcher.h"
#include "updater/test_signer.h"
#include "updater/update_manifest.h"

namespace halcyra::e2e {
namespace {

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The top-level labels of the tray menu as a panel reads them ("-" for a separator); empty when the
// item or its menu cannot be read yet.
std::vector<std::string> tray_menu(GDBusConnection* bus, const testing::StatusNotifierWatcher& watcher) {
  std::vector<std::string> labels;
  if (watcher.items.empty()) {
    return labels;
  }
  // The newest registration: a relaunched program registers its item again.
  const auto& [name, path] = watcher.items.back();
  GVariant* menu =
      g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (menu == nullptr) {
    return labels;
  }
  GVariant* menu_path = nullptr;
  g_variant_get(menu, "(v)", &menu_path);
  GVariant* layout_reply = g_dbus_connection_call_sync(
      bus, name.c_str(), g_variant_get_string(menu_path, nullptr), "com.canonical.dbusmenu", "GetLayout",
      g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
      nullptr, nullptr);
  g_variant_unref(menu_path);
  g_variant_unref(menu);
  if (layout_reply == nullptr) {
    return labels;
  }
  GVariant* layout = g_variant_get_child_value(layout_reply, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    GVariant* properties = g_variant_get_child_value(child, 1);
    GVariantDict dict;
    g_variant_dict_init(&dict, properties);
    const gchar* text = nullptr;
    gboolean visible = TRUE;
    (void)g_variant_dict_lookup(&dict, "visible", "b", &visible);
    std::string label;
    if (g_variant_dict_lookup(&dict, "type", "&s", &text) && std::string_view(text) == "separator") {
      label = "-";
    } else if (g_variant_dict_lookup(&dict, "label", "&s", &text)) {
      label = text;
    }
    if (visible) {
      labels.push_back(label);
    }
    g_variant_dict_clear(&dict);
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(layout_reply);
  return labels;
}

class UpdateEndToEndTest : public ProgramTest {
 protected:
  void SetUp() override {
    m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(m_bus, nullptr) << "no session bus (run under scripts/with-display)";
  }
  void TearDown() override {
    if (m_bus != nullptr) {
      g_object_unref(m_bus);
    }
  }

  // Waits for `check` while the test's own bus connection keeps answering (the watcher lives on it).
  bool spin_until(const std::function<bool()>& check, std::chrono::milliseconds limit) {
    return wait_until(
        [&] {
          while (g_main_context_iteration(nullptr, FALSE)) {
          }
          return check();
        },
        limit);
  }

  // Every line of the program's log files.
  std::string log_text() const {
    std::string text;
    const auto logs = home() / "state" / "org.halcyra.Halcyra" / "logs";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(logs, error)) {
      text += read_bytes(entry.path());
    }
    return text;
  }

  GDBusConnection* m_bus = nullptr;
};

// The line of a log text that holds both `message` and `detail`, or empty.
std::string log_line_with(const std::string& text, std::string_view message, std::string_view detail) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(message) != std::string::npos && line.find(detail) != std::string::npos) {
      return line;
    }
  }
  return {};
}

TEST_F(UpdateEndToEndTest,
       AnInstalledCopyShowsTheUpdateInItsTrayInstallsItFromTheAboutSectionAndReturnsAsIt) {
  // The installed program, as `cmake --install` leaves it in a prefix the user owns.
  const auto prefix = home() / "prefix";
  std::filesystem::create_directories(prefix / "bin");
  const auto installed = prefix / "bin" / "halcyra";
  std::filesystem::copy_file(HALCYRA_E2E_PROGRAM, installed);
  const std::string next = read_bytes(HALCYRA_E2E_NEXT_PROGRAM);
  ASSERT_FALSE(next.empty());

  std::filesystem::create_directories(home() / "tls");
  HttpsTestServer server(home() / "tls");
  updater::TestSigner signer;
  const nlohmann::json manifest = {
      {"version", HALCYRA_E2E_NEXT_VERSION},
      {"notes", "Calmer breaks"},
      {"platforms",
       {{updater::current_platform_key(),
         {{"url", server.base_url() + "/downloads/halcyra"},
          {"signature", signer.sign(next, updater::SignatureAlgorithm::Prehashed,
                                    std::string("version:") + HALCYRA_E2E_NEXT_VERSION)}}}}}};
  server.respond_at("/updates/latest.json", TestResponse("200 OK", manifest.dump()));
  server.respond_at("/downloads/halcyra", TestResponse("200 OK", next));
  ScopedEnv endpoint("HALCYRA_TEST_UPDATE_ENDPOINT", (server.base_url() + "/updates/latest.json").c_str());
  ScopedEnv key("HALCYRA_TEST_UPDATE_PUBKEY", signer.configured_public_key().c_str());
  ScopedEnv authority("HALCYRA_TEST_UPDATE_CA_FILE", server.certificate_file().c_str());

  // A panel of the test's own, so the tray's menu can be read the way a desktop reads it.
  testing::StatusNotifierWatcher watcher(m_bus);
  ASSERT_TRUE(spin_until([&] { return watcher.owned(); }, std::chrono::seconds(10)));

  write_onboarded_settings();
  set_program(installed);
  ASSERT_TRUE(start_program());

  // The settings page checks 5 s after it loads and reports what it found: the item stands before Settings.
  const std::string item = std::string("Update Available ") + HALCYRA_E2E_NEXT_VERSION;
  std::vector<std::string> menu;
  ASSERT_TRUE(spin_until(
      [&] {
        menu = tray_menu(m_bus, watcher);
        const auto at = std::find(menu.begin(), menu.end(), item);
        return at != menu.end() && at + 1 != menu.end() && at[1] == "Settings";
      },
      std::chrono::seconds(90)))
      << ::testing::PrintToString(menu) << "\n"
      << program_output();

  // The page's own flow: the About section's install button.
  ASSERT_TRUE(session().switch_to_label("settings"));
  ASSERT_TRUE(invoke("show_settings_window").has_value());
  ASSERT_TRUE(session().navigate("halcyra://localhost/settings?section=about").has_value());
  ASSERT_TRUE(session().set_implicit_wait(std::chrono::seconds(30)).has_value());
  const auto clicked = session().click("[data-testid=update-install]");
  ASSERT_TRUE(clicked.has_value()) << clicked.error();

  // Verified, written in place, and the same process starts again as the installed file: the new version
  // makes its own first check, finds itself current, and the tray loses the item.
  ASSERT_TRUE(spin_until(
      [&] {
        return !log_line_with(log_text(), "Checking for updates from the native side",
                              std::string("\"") + HALCYRA_E2E_NEXT_VERSION + "\"")
                    .empty();
      },
      std::chrono::seconds(120)))
      << log_text() << "\n"
      << program_output();
  EXPECT_EQ(read_bytes(installed), next);
  EXPECT_FALSE(wait_for_exit(std::chrono::milliseconds(0)).has_value());
  EXPECT_TRUE(spin_until(
      [&] {
        menu = tray_menu(m_bus, watcher);
        return !menu.empty() && std::find(menu.begin(), menu.end(), item) == menu.end() &&
               std::find(menu.begin(), menu.end(), "Settings") != menu.end();
      },
      std::chrono::seconds(60)))
      << ::testing::PrintToString(menu);
}

// A port on 127.0.0.1 that refuses every connection: bound, so that nothing else takes it meanwhile, but
// never listening.
class RefusingPort {
 public:
  RefusingPort() : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      m_port = ntohs(address.sin_port);
    }
  }
  ~RefusingPort() {
    if (m_fd >= 0) {
      ::close(m_fd);
    }
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  int port() const { return m_port; }

 private:
  int m_fd;
  int m_port = 0;
};

TEST_F(UpdateEndToEndTest, ACheckThatGetsNoAnswerIsShownAsFailedInBothLanguagesNeverAsUpToDate) {
  RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  updater::TestSigner signer;
  ScopedEnv endpoint("HALCYRA_TEST_UPDATE_ENDPOINT",
                     fmt::format("https://127.0.0.1:{}/updates/latest.json", refusing.port()).c_str());
  ScopedEnv key("HALCYRA_TEST_UPDATE_PUBKEY", signer.configured_public_key().c_str());
  write_onboarded_settings();
  set_program(HALCYRA_E2E_PROGRAM);
  ASSERT_TRUE(start_program());

  ASSERT_TRUE(session().switch_to_label("settings"));
  ASSERT_TRUE(invoke("show_settings_window").has_value());
  ASSERT_TRUE(session().navigate("halcyra://localhost/settings?section=about").has_value());
  // The card as the user reads it, once the check has run: [outcome, title, button].
  const auto card = [&] {
    auto read = session().execute(
        "const row = document.querySelector('[data-testid=update-status]');"
        "const button = document.querySelector('[data-testid=update-check]');"
        "return row && button ? [row.dataset.outcome, row.querySelector('.row-title').textContent.trim(),"
        "                        button.textContent.trim(), document.body.innerText.includes('up to date')]"
        "                     : null;");
    return read ? *read : nlohmann::json(read.error());
  };
  nlohmann::json shown;
  // The page's own check, 5 s after it loaded, and then one by hand: both get no answer.
  ASSERT_TRUE(wait_until([&] { return (shown = card()).is_array() && shown[0] == "failed"; },
                         std::chrono::seconds(60)))
      << shown << "\n"
      << program_output();
  EXPECT_EQ(shown, nlohmann::json({"failed", "Couldn't check for updates", "Try again", false}));
  const auto clicked = session().click("[data-testid=update-check]");
  ASSERT_TRUE(clicked.has_value()) << clicked.error();
  ASSERT_TRUE(wait_until([&] {
    shown = card();
    return shown.is_array() && shown[0] == "failed" && shown[2] == "Try again";
  }));
  EXPECT_EQ(shown[3], false);
  EXPECT_EQ(invoke("get_update_status"),
            CallResult(nlohmann::json({{"enabled", true}, {"available", false}, {"version", nullptr}})));

  ASSERT_TRUE(invoke("set_locale", {{"locale", "es-ES"}}).has_value());
  EXPECT_TRUE(wait_until([&] {
    shown = card();
    return shown.is_array() && shown[1] == "No se pudo comprobar si hay actualizaciones";
  })) << shown;
  EXPECT_EQ(shown[2], "Reintentar");
}

}  // namespace
}  // namespace halcyra::e2e
