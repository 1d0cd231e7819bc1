/*
 * Stands in for a real tray: the icon writes what the program asks of it into a FakeTrayModel,
 * which the test shares and reads. Building an icon refills the model from its spec, and later
 * calls edit it in place. Changes to an item first go through check(), which refuses operations
 * listed in `failing` and ids without a text. The model can still be read after the icon is gone.
 */
#pragma once

// A tray icon that keeps its menu in memory: entries in menu order, every item's text and enabled state,
// the title, and failures the test asks for.

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/tray.h"

namespace halcyra::testing {

struct FakeTrayModel {
  std::vector<std::string> menu;  // ids in menu order, "-" for a separator
  std::map<std::string, std::string, std::less<>> texts;
  std::map<std::string, bool, std::less<>> enabled;
  std::string title;
  std::string tooltip;
  int set_title_calls = 0;
  int popups = 0;  // times the menu was opened as a popup
  bool alive = false;
  // Operations that fail: "set_text <id>", "set_enabled <id>", "insert <id>", "remove <id>", "set_title".
  std::set<std::string, std::less<>> failing;

  // "text" of every entry in menu order ("-" for a separator).
  std::vector<std::string> menu_texts() const {
    std::vector<std::string> shown;
    for (const auto& id : menu) {
      // Throws if an id in the menu has no text. The icon prevents that: add() stores the texts
      // from the spec, and insert() refuses an id without one.
      shown.push_back(id == "-" ? "-" : texts.at(id));
    }
    return shown;
  }
};

class FakeTrayIcon final : public platform::TrayIcon {
 public:
  FakeTrayIcon(std::shared_ptr<FakeTrayModel> model, const platform::TraySpec& spec)
      : m_model(std::move(model)) {
    // An earlier icon may have used the same model, so its menu and title go first. `failing`
    // stays, and the call counters go on adding up across icons.
    m_model->menu.clear();
    m_model->texts.clear();
    m_model->enabled.clear();
    m_model->title.clear();
    m_model->tooltip = spec.tooltip;
    for (const auto& entry : spec.menu) {
      m_model->menu.push_back(entry.is_separator() ? "-" : entry.id);
      add(entry);
    }
    // Detached entries get a text and a state but no place in the menu, so insert() can put them
    // there later.
    for (const auto& entry : spec.detached) {
      add(entry);
    }
    m_model->alive = true;
  }
  ~FakeTrayIcon() override { m_model->alive = false; }

  std::expected<void, std::string> set_text(std::string_view id, std::string_view text) override {
    if (auto refused = check("set_text", id); !refused) {
      return refused;
    }
    m_model->texts[std::string(id)] = std::string(text);
    return {};
  }
  std::expected<void, std::string> set_enabled(std::string_view id, bool enabled) override {
    if (auto refused = check("set_enabled", id); !refused) {
      return refused;
    }
    m_model->enabled[std::string(id)] = enabled;
    return {};
  }
  std::expected<void, std::string> insert(std::string_view id, std::size_t position) override {
    if (auto refused = check("insert", id); !refused) {
      return refused;
    }
    auto& menu = m_model->menu;
    // An item already in the menu keeps its place, and the call still succeeds. A position past
    // the end is cut to the end: 9 in a menu of 3 entries inserts at 3.
    if (std::find(menu.begin(), menu.end(), id) == menu.end()) {
      menu.insert(menu.begin() + static_cast<std::ptrdiff_t>(std::min(position, menu.size())),
                  std::string(id));
    }
    return {};
  }
  std::expected<void, std::string> remove(std::string_view id) override {
    if (auto refused = check("remove", id); !refused) {
      return refused;
    }
    // The text and state stay behind, so a removed item can still be changed and inserted again.
    std::erase(m_model->menu, std::string(id));
    return {};
  }
  std::optional<std::size_t> position_of(std::string_view id) const override {
    const auto& menu = m_model->menu;
    auto found = std::find(menu.begin(), menu.end(), id);
    if (found == menu.end()) {
      return std::nullopt;
    }
    return static_cast<std::size_t>(found - menu.begin());
  }
  std::expected<void, std::string> set_title(std::string_view title) override {
    // Counted before the refusal, so refused attempts show up too; the old title then stays.
    ++m_model->set_title_calls;
    if (m_model->failing.contains("set_title")) {
      return std::unexpected(std::string("title refused"));
    }
    m_model->title = std::string(title);
    return {};
  }
  std::expected<void, std::string> popup_menu(const void*) override {
    ++m_model->popups;
    return {};
  }

 private:
  void add(const platform::TrayMenuEntry& entry) {
    if (!entry.is_separator()) {
      m_model->texts[entry.id] = entry.text;
      m_model->enabled[entry.id] = entry.enabled;
    }
  }
  std::expected<void, std::string> check(std::string_view operation, std::string_view id) {
    if (m_model->failing.contains(std::string(operation) + " " + std::string(id))) {
      return std::unexpected(std::string(operation) + " refused for " + std::string(id));
    }
    // `texts` covers detached and removed items as well, so this asks whether the id exists, not
    // whether it is in the menu.
    if (!m_model->texts.contains(id)) {
      return std::unexpected("no tray menu item " + std::string(id));
    }
    return {};
  }

  std::shared_ptr<FakeTrayModel> m_model;
};

// A factory over one model; `build_error` makes the building itself fail.
inline platform::TrayFactory fake_tray_factory(std::shared_ptr<FakeTrayModel> model, int* built = nullptr,
                                               std::string build_error = {}) {
  return [model, built, build_error](
             const platform::TraySpec& spec,
             platform::TrayActivation) -> std::expected<std::unique_ptr<platform::TrayIcon>, std::string> {
    // Failed builds count too. The returned factory keeps this pointer, so the counter must
    // outlive it.
    if (built != nullptr) {
      ++*built;
    }
    if (!build_error.empty()) {
      return std::unexpected(build_error);
    }
    return std::make_unique<FakeTrayIcon>(model, spec);
  };
}

}  // namespace halcyra::testing
