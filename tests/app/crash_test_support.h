#pragma once

// Reading what the crash-report client sent: envelopes split into their items, and the name the reports
// give this program.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/json/json.h"

namespace halcyra {

struct ParsedItem {
  nlohmann::json header;
  std::string payload;
};

struct ParsedEnvelope {
  nlohmann::json header;
  std::vector<ParsedItem> items;
  // The first item of this type, or nullptr.
  const ParsedItem* item(std::string_view type) const {
    for (const auto& item : items) {
      if (item.header.value("type", "") == type) {
        return &item;
      }
    }
    return nullptr;
  }
};

inline ParsedEnvelope parse_envelope(const std::string& text) {
  ParsedEnvelope envelope;
  std::size_t at = text.find('\n');
  envelope.header = nlohmann::json::parse(text.substr(0, at));
  ++at;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    ParsedItem item;
    item.header = nlohmann::json::parse(text.substr(at, end - at));
    const std::size_t length = item.header.at("length");
    item.payload = text.substr(end + 1, length);
    envelope.items.push_back(std::move(item));
    at = end + 1 + length + 1;
  }
  return envelope;
}

// The test binary's own file name, as the crash reports name this program.
inline std::string this_program_name() {
  return std::filesystem::read_symlink("/proc/self/exe").filename().string();
}

}  // namespace halcyra
