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
  // of "/home/alice"); a login name where it is a whole word, in any letter case. Letters, digits, "_"
  // and the bytes of non-ASCII letters make up words ("al" is not in "malice", "al_backup" or "alé");
  // anything else parts them, "." and "-" included ("al" is in "al.local", "Al-laptop" and
  // "/srv/al/x"). Apply it once to a text: the placeholder may itself contain a login name.
  std::string apply(std::string_view text) const;
  // Every string value, in place. Keys are never changed, nor the values of the fields that the
  // crash-report service reads as identifiers or as words of its own ("event_id", "type", "level",
  // "debug_id" and the like): a login such as "event" or "user" must leave the report whole.
  void apply(nlohmann::json& value) const;
  // For raw memory, where nothing may move and most bytes are numbers and pointers: only runs of text
  // (printable ASCII and whole UTF-8 sequences) that hold a home folder are touched, the home folder
  // overwritten by "~" and slashes and the login name, where it is a whole word, by asterisks. A run
  // without the home folder, or a login name's letters in a pointer's bytes, stays as it is.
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
