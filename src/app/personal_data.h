#pragma once

// What crash reports must not carry: the user's home folder and login name. Paths that the program logs
// (the settings file, its own executable, a picked background picture) hold both, and a report leaves
// the machine, so every text of a report has the home folder replaced by "~" and the login name by
// "<user>" before it is sent.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace halcyra {

inline constexpr std::string_view kLoginPlaceholder = "<user>";

class PersonalDataFilter {
 public:
  // This process's user: the home folder from HOME and from the password database, the login name from
  // the password database and from USER, whichever are known.
  static PersonalDataFilter for_this_user();

  // A home folder of "/" or "" is ignored: it would turn every path into nonsense and names no one.
  PersonalDataFilter(std::vector<std::string> home_folders, std::vector<std::string> login_names);

  // A home folder is replaced where it is a whole path or the start of one ("/home/al" is not taken out
  // of "/home/alice"); a login name where it is not part of a longer word, in any letter case ("alice" in
  // "Alice-laptop" and "/srv/alice/x", not in "malice"). Apply it once to a text: the placeholder may
  // itself contain a login name.
  std::string apply(std::string_view text) const;
  // Every string value and object key, in place.
  void apply(nlohmann::json& value) const;
  // For raw memory, where nothing may move: the same places, each overwritten by as many bytes ("~"
  // and slashes for a home folder, asterisks for a login name).
  std::string mask(std::string_view bytes) const;

 private:
  std::vector<std::string> m_home_folders;  // longest first
  std::vector<std::string> m_login_names;
};

// A crash-report envelope with `filter` applied to its headers and items (to the values of a JSON item,
// to the text of any other), each item's length brought in line. Fails on text that is not an envelope.
std::expected<std::string, std::string> filter_envelope(std::string_view envelope,
                                                        const PersonalDataFilter& filter);

}  // namespace halcyra
