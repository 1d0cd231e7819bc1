#include "app/personal_data.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "core/text.h"

namespace halcyra {
namespace {

bool is_word_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_path_name_character(char c) {
  return is_word_character(c) || c == '.' || c == '_' || c == '-';
}

void add_unique(std::vector<std::string>& list, std::string value) {
  if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end()) {
    list.push_back(std::move(value));
  }
}

std::string replace_home(std::string_view text, const std::string& home) {
  std::string out;
  std::size_t from = 0;
  for (auto at = text.find(home); at != std::string_view::npos; at = text.find(home, at + 1)) {
    const std::size_t end = at + home.size();
    if (end < text.size() && is_path_name_character(text[end])) {
      continue;
    }
    out.append(text.substr(from, at - from));
    out += '~';
    from = end;
    at = end - 1;
  }
  out.append(text.substr(from));
  return out;
}

std::string replace_login(std::string_view text, const std::string& login) {
  const std::string lowered = to_lower_ascii(text);
  const std::string name = to_lower_ascii(login);
  std::string out;
  std::size_t from = 0;
  for (auto at = lowered.find(name); at != std::string::npos; at = lowered.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at > 0 && is_word_character(text[at - 1])) || (end < text.size() && is_word_character(text[end]))) {
      continue;
    }
    out.append(text.substr(from, at - from));
    out += kLoginPlaceholder;
    from = end;
    at = end - 1;
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace

PersonalDataFilter PersonalDataFilter::for_this_user() {
  std::vector<std::string> homes;
  std::vector<std::string> logins;
  if (const char* home = std::getenv("HOME")) {
    homes.emplace_back(home);
  }
  // getpwuid_r with a buffer of its own: the crash monitor and the log pipeline may ask from any thread.
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    homes.emplace_back(found->pw_dir != nullptr ? found->pw_dir : "");
    logins.emplace_back(found->pw_name != nullptr ? found->pw_name : "");
  }
  if (const char* user = std::getenv("USER")) {
    logins.emplace_back(user);
  }
  return PersonalDataFilter(std::move(homes), std::move(logins));
}

PersonalDataFilter::PersonalDataFilter(std::vector<std::string> home_folders,
                                       std::vector<std::string> login_names) {
  for (auto& home : home_folders) {
    while (home.size() > 1 && home.back() == '/') {
      home.pop_back();
    }
    if (home.size() > 1) {
      add_unique(m_home_folders, std::move(home));
    }
  }
  // A longer home folder first, so that one inside another is taken out whole.
  std::sort(m_home_folders.begin(), m_home_folders.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (auto& login : login_names) {
    add_unique(m_login_names, std::string(trim(login)));
  }
  std::sort(m_login_names.begin(), m_login_names.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string PersonalDataFilter::apply(std::string_view text) const {
  std::string out(text);
  for (const auto& home : m_home_folders) {
    out = replace_home(out, home);
  }
  for (const auto& login : m_login_names) {
    out = replace_login(out, login);
  }
  return out;
}

void PersonalDataFilter::apply(nlohmann::json& value) const {
  if (value.is_string()) {
    value = apply(value.get_ref<const std::string&>());
  } else if (value.is_array()) {
    for (auto& element : value) {
      apply(element);
    }
  } else if (value.is_object()) {
    nlohmann::json filtered = nlohmann::json::object();
    for (auto& [key, element] : value.items()) {
      apply(element);
      filtered[apply(key)] = std::move(element);
    }
    value = std::move(filtered);
  }
}

std::expected<std::string, std::string> filter_envelope(std::string_view envelope,
                                                        const PersonalDataFilter& filter) {
  auto take_line = [&envelope]() {
    const std::size_t end = envelope.find('\n');
    std::string_view line = envelope.substr(0, end);
    envelope.remove_prefix(end == std::string_view::npos ? envelope.size() : end + 1);
    return line;
  };
  auto read_json = [&filter](std::string_view line) -> std::optional<nlohmann::json> {
    nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
      return std::nullopt;
    }
    filter.apply(value);
    return value;
  };
  auto dump = [](const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };

  auto header = read_json(take_line());
  if (!header) {
    return std::unexpected(std::string("the envelope's header is not a JSON object"));
  }
  std::string out = dump(*header) + "\n";
  while (!envelope.empty()) {
    const std::string_view line = take_line();
    if (trim(line).empty()) {
      continue;
    }
    auto item_header = read_json(line);
    if (!item_header) {
      return std::unexpected(std::string("an item header of the envelope is not a JSON object"));
    }
    std::string_view payload;
    const auto length = item_header->find("length");
    if (length != item_header->end()) {
      if (!length->is_number_unsigned() || length->get<std::uint64_t>() > envelope.size()) {
        return std::unexpected(std::string("an item of the envelope is shorter than its length"));
      }
      payload = envelope.substr(0, length->get<std::size_t>());
      envelope.remove_prefix(payload.size());
      if (envelope.starts_with('\n')) {
        envelope.remove_prefix(1);
      }
    } else {
      payload = take_line();
    }
    nlohmann::json json_payload = nlohmann::json::parse(payload, nullptr, false);
    std::string filtered;
    if (json_payload.is_discarded()) {
      filtered = filter.apply(payload);
    } else {
      filter.apply(json_payload);
      filtered = dump(json_payload);
    }
    (*item_header)["length"] = filtered.size();
    out += dump(*item_header) + "\n" + filtered + "\n";
  }
  return out;
}

}  // namespace halcyra
