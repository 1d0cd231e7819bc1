#pragma once

// Global hotkeys that grab nothing: the test presses a bound combination by its GTK text, and may mark
// combinations as held by another program.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/global_hotkeys.h"

namespace halcyra::testing {

struct FakeHotkeyDesk {
  std::map<std::string, platform::HotkeyHandler, std::less<>> bound;
  std::set<std::string, std::less<>> taken_elsewhere;
  int unbinds = 0;

  // False when nothing is bound to the combination.
  bool press(std::string_view accelerator, platform::KeyState state = platform::KeyState::Pressed) {
    auto found = bound.find(accelerator);
    if (found == bound.end()) {
      return false;
    }
    found->second(state);
    return true;
  }
};

class FakeHotkeys final : public platform::GlobalHotkeys {
 public:
  explicit FakeHotkeys(std::shared_ptr<FakeHotkeyDesk> desk) : m_desk(std::move(desk)) {}

  std::expected<void, std::string> bind(std::string_view accelerator,
                                        platform::HotkeyHandler handler) override {
    if (m_desk->taken_elsewhere.contains(accelerator)) {
      return std::unexpected("the combination " + std::string(accelerator) + " is taken by another program");
    }
    m_desk->bound[std::string(accelerator)] = std::move(handler);
    return {};
  }
  void unbind(std::string_view accelerator) override {
    ++m_desk->unbinds;
    m_desk->bound.erase(std::string(accelerator));
  }

 private:
  std::shared_ptr<FakeHotkeyDesk> m_desk;
};

}  // namespace halcyra::testing
