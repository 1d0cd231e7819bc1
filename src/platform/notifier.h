#pragma once

// System notifications: a title and a plain-text body handed to the desktop's notification server.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace halcyra::platform {

class Notifier {
 public:
  virtual ~Notifier() = default;

  // Posts one notification; an error text when the server cannot be reached or refuses it. May be called
  // from any thread. Blocks while the server answers.
  virtual std::expected<void, std::string> show(std::string_view title, std::string_view body) = 0;
};

// Through libnotify, announcing itself as `app_name`. Fails when libnotify cannot be initialised.
std::expected<std::unique_ptr<Notifier>, std::string> create_libnotify_notifier(std::string_view app_name);

}  // namespace halcyra::platform
