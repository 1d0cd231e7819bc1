#pragma once

// An action host for the tray's and the shortcuts' tests: it writes each call it gets into a list.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/tray.h"

namespace halcyra::app_fakes {

class RecordingActions final : public ActionHost {
 public:
  void show_settings_window(std::optional<std::string_view> route, std::string_view source) override {
    calls.push_back("show_settings " + std::string(route.value_or("none")) + " " + std::string(source));
  }
  void quit() override { calls.push_back("quit"); }
  std::vector<std::string> calls;
};

}  // namespace halcyra::app_fakes
