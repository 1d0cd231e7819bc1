/*
 * Keeps messages by id and renders their patterns as text. Messages enter through add_resource, a
 * caller fetches a pattern with get_message, and format_pattern joins its literal text with the
 * argument values. Both add_resource and format_pattern carry on after a problem and report it as
 * a string beside their result.
 */
#include <fmt/format.h>

#include <algorithm>

#include "i18n/fluent.h"

namespace halcyra::fluent {

std::vector<std::string> Bundle::add_resource(const Resource& resource) {
  std::vector<std::string> errors;
  for (const Message& message : resource.messages()) {
    // try_emplace leaves an existing entry untouched, so the first text wins within one resource
    // and across several.
    if (!m_messages.try_emplace(message.id, message.value).second) {
      errors.push_back(
          fmt::format("Message `{}` is already defined; the first definition is kept", message.id));
    }
  }
  return errors;
}

const Pattern* Bundle::get_message(std::string_view id) const {
  auto found = m_messages.find(id);
  // The pointer leads into the map's own node: adding more resources does not move it, but it dies
  // with the bundle.
  return found == m_messages.end() ? nullptr : &found->second;
}

std::string Bundle::format_pattern(const Pattern& pattern, const Arguments& arguments,
                                   std::vector<std::string>& errors) const {
  // A pattern that is nothing but one placeable has no surrounding text to protect.
  const bool isolate = m_use_isolating && pattern.size() > 1;
  std::string out;
  for (const PatternElement& element : pattern) {
    if (const auto* text = std::get_if<std::string>(&element)) {
      out += *text;
      continue;
    }
    const auto& variable = std::get<VariableReference>(element);
    // Searching from the back makes the later of two equal names win.
    auto argument = std::ranges::find_if(arguments.rbegin(), arguments.rend(),
                                         [&](const auto& pair) { return pair.first == variable.name; });
    if (isolate) {
      out += kFirstStrongIsolate;
    }
    if (argument != arguments.rend()) {
      out += argument->second;
    } else {
      errors.push_back(fmt::format("Unknown variable: ${}", variable.name));
      // Doubled braces are fmt's escape for literal ones, so the name "mmss" gives "{$mmss}".
      out += fmt::format("{{${}}}", variable.name);
    }
    if (isolate) {
      out += kPopDirectionalIsolate;
    }
  }
  return out;
}

}  // namespace halcyra::fluent
