#include "shell/extensions/global_shortcut.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "core/log.h"
#include "core/text.h"

namespace halcyra {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::uint8_t modifier_of(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 11> kModifiers{{
      {"cmdorctrl", kModifierControl},
      {"commandorcontrol", kModifierControl},
      {"control", kModifierControl},
      {"ctrl", kModifierControl},
      {"shift", kModifierShift},
      {"alt", kModifierAlt},
      {"option", kModifierAlt},
      {"super", kModifierSuper},
      {"meta", kModifierSuper},
      {"cmd", kModifierSuper},
      {"command", kModifierSuper},
  }};
  const std::string key = lower(name);
  for (const auto& [known, bit] : kModifiers) {
    if (key == known) {
      return bit;
    }
  }
  return 0;
}

std::optional<std::string> key_of(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 43> kNamed{{
      {"space", "space"},
      {"tab", "Tab"},
      {"enter", "Return"},
      {"return", "Return"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"backspace", "BackSpace"},
      {"delete", "Delete"},
      {"del", "Delete"},
      {"insert", "Insert"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"plus", "plus"},
      {"minus", "minus"},
      {"equal", "equal"},
      {"comma", "comma"},
      {"period", "period"},
      {"slash", "slash"},
      {"backslash", "backslash"},
      {"semicolon", "semicolon"},
      {"quote", "apostrophe"},
      {"backquote", "grave"},
      {"bracketleft", "bracketleft"},
      {"bracketright", "bracketright"},
      {"printscreen", "Print"},
      {"-", "minus"},
      {"=", "equal"},
      {",", "comma"},
      {".", "period"},
      {"/", "slash"},
      {";", "semicolon"},
      {"'", "apostrophe"},
      {"`", "grave"},
      {"[", "bracketleft"},
      {"]", "bracketright"},
      {"\\", "backslash"},
      {"numpadenter", "KP_Enter"},
  }};
  std::string key = lower(name);
  if (key.size() == 4 && key.starts_with("key") && std::isalpha(static_cast<unsigned char>(key[3]))) {
    key = key.substr(3);
  } else if (key.size() == 6 && key.starts_with("digit") &&
             std::isdigit(static_cast<unsigned char>(key[5]))) {
    key = key.substr(5);
  }
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
    return key;
  }
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f' &&
      std::all_of(key.begin() + 1, key.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const int number = std::stoi(key.substr(1));
    if (number >= 1 && number <= 24 && key[1] != '0') {
      return fmt::format("F{}", number);
    }
    return std::nullopt;
  }
  for (const auto& [known, x_name] : kNamed) {
    if (key == known) {
      return std::string(x_name);
    }
  }
  return std::nullopt;
}

}  // namespace

std::string Accelerator::gtk_text() const {
  std::string text;
  if (modifiers & kModifierControl) {
    text += "<Control>";
  }
  if (modifiers & kModifierShift) {
    text += "<Shift>";
  }
  if (modifiers & kModifierAlt) {
    text += "<Alt>";
  }
  if (modifiers & kModifierSuper) {
    text += "<Super>";
  }
  return text + key;
}

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  const std::string_view whole = trim(text);
  if (whole.empty()) {
    return std::unexpected(std::string("the shortcut is empty"));
  }
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = whole.find('+', start);
    parts.push_back(
        trim(whole.substr(start, plus == std::string_view::npos ? whole.size() - start : plus - start)));
    if (plus == std::string_view::npos) {
      break;
    }
    start = plus + 1;
  }
  Accelerator accelerator;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (part.empty()) {
      return std::unexpected(fmt::format("empty part in \"{}\" (write the plus key as Plus)", whole));
    }
    if (i + 1 < parts.size()) {
      const std::uint8_t bit = modifier_of(part);
      if (bit == 0) {
        return std::unexpected(fmt::format("unknown modifier \"{}\"", part));
      }
      accelerator.modifiers |= bit;
      continue;
    }
    if (modifier_of(part) != 0) {
      return std::unexpected(fmt::format("the shortcut \"{}\" has no key", whole));
    }
    auto key = key_of(part);
    if (!key) {
      return std::unexpected(fmt::format("unknown key \"{}\"", part));
    }
    accelerator.key = std::move(*key);
  }
  return accelerator;
}

GlobalShortcuts::GlobalShortcuts(
    std::expected<std::unique_ptr<platform::GlobalHotkeys>, std::string> hotkeys) {
  if (hotkeys) {
    m_hotkeys = std::move(*hotkeys);
  } else {
    m_unavailable = hotkeys.error();
  }
}

std::expected<void, std::string> GlobalShortcuts::register_shortcut(const Accelerator& accelerator,
                                                                    Handler handler) {
  if (m_hotkeys == nullptr) {
    return std::unexpected(m_unavailable);
  }
  const std::string text = accelerator.gtk_text();
  if (is_registered(accelerator)) {
    return std::unexpected(fmt::format("the shortcut {} is already registered", text));
  }
  if (auto bound = m_hotkeys->bind(text, std::move(handler)); !bound) {
    return bound;
  }
  m_registered.push_back(text);
  return {};
}

std::expected<void, std::string> GlobalShortcuts::unregister_all() {
  if (m_hotkeys != nullptr) {
    for (const auto& text : m_registered) {
      m_hotkeys->unbind(text);
    }
  }
  m_registered.clear();
  return {};
}

bool GlobalShortcuts::is_registered(const Accelerator& accelerator) const {
  return std::find(m_registered.begin(), m_registered.end(), accelerator.gtk_text()) != m_registered.end();
}

std::shared_ptr<GlobalShortcuts> register_global_shortcut_extension(
    Shell& shell,
    std::function<std::expected<std::unique_ptr<platform::GlobalHotkeys>, std::string>()> hotkeys) {
  auto made = hotkeys();
  if (!made) {
    log::warn("halcyra_lib", "Global shortcuts are not available", {{"error", made.error()}});
  }
  auto shortcuts = std::make_shared<GlobalShortcuts>(std::move(made));
  shell.state().manage(shortcuts);
  return shortcuts;
}

}  // namespace halcyra
