/*
 * Takes the user's home folder and login name out of text, JSON, raw memory and whole crash-report
 * envelopes. The constructor cleans and orders the names once; after that the filter is only read.
 * The text and memory forms both rest on replace_where, which finds candidates and lets
 * home_stands or login_stands decide whether each one counts. The JSON form walks down to the
 * strings and gives them to the text form, and filter_envelope splits an envelope into headers and
 * payloads and picks the JSON or the text form for each.
 */
#include "app/personal_data.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "core/text.h"

namespace halcyra {
namespace {

// Bytes of 0x80 and above are parts of non-ASCII letters (UTF-8).
bool is_word_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// "." and "-" part words but continue a file name. With the home folder "/home/al", the text
// "/home/al-old" is therefore another folder and gets no "~", while the login name "al" in it
// still counts as a word.
bool is_path_name_character(char c) {
  return is_word_character(c) || c == '.' || c == '_' || c == '-';
}

// Fields that the crash-report service reads as identifiers, times, lengths or words of its own
// vocabulary; none holds the user's text.
constexpr std::array<std::string_view, 18> kReportFields = {
    "attachment_type",  "code_id", "content_type", "debug_id", "environment", "event_id", "image_addr",
    "instruction_addr", "length",  "level",        "platform", "release",     "sent_at",  "sid",
    "started",          "status",  "timestamp",    "type"};

bool is_report_field(std::string_view key) {
  return std::find(kReportFields.begin(), kReportFields.end(), key) != kReportFields.end();
}

// How many bytes from `at` on are text: printable ASCII, tabs and whole UTF-8 sequences.
std::size_t text_length(std::string_view bytes, std::size_t at) {
  std::size_t end = at;
  while (end < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[end]);
    if ((c >= 0x20 && c < 0x7f) || c == '\t') {
      ++end;
      continue;
    }
    // The lead byte gives the length of the sequence. 0x80 to 0xbf only continue a sequence, and
    // 0xc0, 0xc1 and everything above 0xf4 never occur in UTF-8, so these get 0 and end the run.
    const std::size_t length = c >= 0xc2 && c <= 0xdf   ? 2
                               : c >= 0xe0 && c <= 0xef ? 3
                               : c >= 0xf0 && c <= 0xf4 ? 4
                                                        : 0;
    // A sequence cut off by the end of the bytes is not text; this test also keeps the loop below
    // from reading past the end.
    if (length == 0 || end + length > bytes.size()) {
      break;
    }
    bool whole = true;
    for (std::size_t i = 1; i < length; ++i) {
      whole = whole && (static_cast<unsigned char>(bytes[end + i]) & 0xc0) == 0x80;
    }
    if (!whole) {
      break;
    }
    end += length;
  }
  return end - at;
}

// Dropping empty values here is what lets replace_where assume a needle of at least one byte.
void add_unique(std::vector<std::string>& list, std::string value) {
  if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end()) {
    list.push_back(std::move(value));
  }
}

// Every place where `needle` stands, as `stands` judges it, replaced by what `replacement` gives for the
// matched text. A login name is matched in any letter case; lowering ASCII letters keeps every offset.
template <typename Stands, typename Replacement>
std::string replace_where(std::string_view text, std::string_view needle, bool any_case, Stands stands,
                          Replacement replacement) {
  // Matches are looked for in the lowered copies, but `stands` and `replacement` get the original
  // text, so that what is kept is copied with its letter case unchanged.
  const std::string lowered = any_case ? to_lower_ascii(text) : std::string();
  const std::string lowered_needle = any_case ? to_lower_ascii(needle) : std::string();
  const std::string_view haystack = any_case ? std::string_view(lowered) : text;
  const std::string_view sought = any_case ? std::string_view(lowered_needle) : needle;
  std::string out;
  std::size_t from = 0;
  for (auto at = haystack.find(sought); at != std::string_view::npos; at = haystack.find(sought, at + 1)) {
    const std::size_t end = at + sought.size();
    // A rejected match stays in the text, because `from` does not move, and the search goes on one
    // byte further. For "al" in "malice al" the match at 1 is rejected; the one at 7 is taken, and
    // "malice " is copied before the replacement.
    if (!stands(text, at, end)) {
      continue;
    }
    out.append(text.substr(from, at - from));
    out += replacement(text.substr(at, sought.size()));
    from = end;
    // The loop adds 1 again, so the next search starts at `end` and matches never overlap. An
    // empty needle would make this step back and never finish.
    at = end - 1;
  }
  out.append(text.substr(from));
  return out;
}

// A home folder counts where no further path-name character follows ("/home/al" is not in
// "/home/alice").
bool home_stands(std::string_view text, std::size_t, std::size_t end) {
  return end >= text.size() || !is_path_name_character(text[end]);
}

// A login name counts where it is not part of a longer word.
bool login_stands(std::string_view text, std::size_t at, std::size_t end) {
  return (at == 0 || !is_word_character(text[at - 1])) &&
         (end >= text.size() || !is_word_character(text[end]));
}

}  // namespace

PersonalDataFilter PersonalDataFilter::for_this_user() {
  std::vector<std::string> homes;
  std::vector<std::string> logins;
  // HOME may differ from the password database's folder, so both are collected; the constructor
  // drops duplicates and empty values. If the lookup below fails or finds no such user, the
  // environment's values are all there is.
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
    // "/home/al/" becomes "/home/al", so that it also matches where no slash follows. The loop
    // stops at one character, which leaves "/" for the size test below to drop.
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
  // The longer login name has to go first here too: "." parts words, so with "al" before
  // "al.smith" the text "al.smith" would become "<user>.smith" and the longer name would no longer
  // be found.
  std::sort(m_login_names.begin(), m_login_names.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string PersonalDataFilter::apply(std::string_view text) const {
  std::string out(text);
  // Home folders go before login names. In the other order "/home/al/x" would turn into
  // "/home/<user>/x", and the home folder would not be found any more; in this order it becomes
  // "~/x".
  for (const auto& home : m_home_folders) {
    out = replace_where(out, home, false, home_stands, [](std::string_view) { return std::string("~"); });
  }
  for (const auto& login : m_login_names) {
    out = replace_where(out, login, true, login_stands,
                        [](std::string_view) { return std::string(kLoginPlaceholder); });
  }
  return out;
}

std::string PersonalDataFilter::mask(std::string_view bytes) const {
  std::string out(bytes);
  for (std::size_t at = 0; at < bytes.size();) {
    // Each run is judged by itself. A zero byte ends a run, so neighbouring C strings in memory
    // are separate runs. Where no text starts, the scan moves on by a single byte.
    const std::size_t length = text_length(bytes, at);
    if (length == 0) {
      ++at;
      continue;
    }
    // "/home/alice/x" becomes "~//////////x": the same length, and still a path to the same place.
    std::string text(bytes.substr(at, length));
    // Set by the replacement itself, which runs only for a match that home_stands accepted;
    // finding the folder's letters inside a longer name does not count.
    bool holds_home = false;
    for (const auto& home : m_home_folders) {
      text = replace_where(text, home, false, home_stands, [&holds_home](std::string_view found) {
        holds_home = true;
        return "~" + std::string(found.size() - 1, '/');
      });
    }
    if (holds_home) {
      for (const auto& login : m_login_names) {
        text = replace_where(text, login, true, login_stands,
                             [](std::string_view found) { return std::string(found.size(), '*'); });
      }
      // Both replacements give back as many bytes as they matched, so `text` still has `length`
      // bytes and nothing behind it moves.
      out.replace(at, length, text);
    }
    at += length;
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
    for (auto& [key, element] : value.items()) {
      // The exemption covers only a string directly under such a key. An object or array under
      // "release" is still walked, and strings inside an array have no key, so they are filtered.
      if (!(element.is_string() && is_report_field(key))) {
        apply(element);
      }
    }
  }
}

std::expected<std::string, std::string> filter_envelope(std::string_view envelope,
                                                        const PersonalDataFilter& filter) {
  // Cuts the next line off the front of `envelope`, without its newline. A last line without a
  // newline is taken whole and leaves `envelope` empty, which ends the item loop.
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
  // With the `replace` handler, a string that is not valid UTF-8 gets replacement characters; the
  // default handler would throw.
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
    // With a length the payload is counted in bytes and may contain newlines; without one it ends
    // at the next newline.
    const auto length = item_header->find("length");
    if (length != item_header->end()) {
      // A negative, fractional or non-numeric length fails here as well. The size is compared as
      // 64 bits before it is narrowed to size_t.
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
    // The length is set from the filtered payload, also for an item that came without one. A text
    // payload "/home/al/x" of 10 bytes becomes "~/x", and its length 3.
    out += dump(*item_header) + "\n" + filtered + "\n";
  }
  return out;
}

}  // namespace halcyra
