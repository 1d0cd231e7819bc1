// Every command a page can call, through the real bridge, with arguments no page of ours sends: none at
// all, arguments that are not an object, a bytes payload, and under each argument name the command asks
// for (learnt from its own refusal texts, a few levels deep) nulls, wrong types, huge and negative numbers,
// a string of a mebibyte, nesting five thousand deep. The command list comes from the program itself, so a
// new command is swept without touching this test.
//
// Every call must answer (a value or a refusal text) within a second (three for the deep nesting and the
// mebibyte string), the program must stay up, and a refused call must leave settings.json and statistics.json
// as they were.

#include <signal.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "app/startup.h"
#include "e2e/program_fixture.h"
#include "settings/settings_manager.h"

namespace halcyra::e2e {
namespace {

using namespace std::chrono_literals;

// Calls a command from the page with arguments built in the page (a mebibyte string or deep nesting
// would cost more on the WebDriver wire than the call itself) and answers within `limit` ms either way.
constexpr std::string_view kSweepCall = R"(
  const [command, spec, limit, done] = arguments;
  const deep = (levels, object) => {
    let value = 0;
    for (let i = 0; i < levels; i++) value = object ? {a: value} : [value];
    return value;
  };
  const make = (name) => {
    switch (name) {
      case 'missing': return undefined;
      case 'long string': return 'x'.repeat(1 << 20);
      case 'odd string': return '\u0000\ud800\uffff"\\<script>';
      case 'deep array': return deep(5000, false);
      case 'deep object': return deep(5000, true);
      case 'bytes': return new Uint8Array(4096).fill(255);
      case 'empty bytes': return new ArrayBuffer(0);
      default: return JSON.parse(name);
    }
  };
  let args;
  if (spec.whole !== undefined) {
    args = make(spec.whole);
  } else {
    args = Object.assign({}, spec.base);
    args[spec.key] = make(spec.value);
  }
  const started = performance.now();
  const timer = setTimeout(() => done({answered: false}), limit);
  window.__HALCYRA_IPC__.invoke(command, args).then(
      (value) => { clearTimeout(timer); done({answered: true, ok: true, ms: performance.now() - started}); },
      (error) => {
        clearTimeout(timer);
        done({answered: true, ok: false, reason: String(error).slice(0, 300), ms: performance.now() - started});
      });)";

// What goes under an argument name. The names are JSON texts, or the page's own values above.
const std::vector<std::string> kValues = {
    "null",        "true",       "0",           "-1",    "-2147483649",
    "4294967296",  "1e308",      "-1e308",      "0.5",   "18446744073709551616",
    "\"\"",        "\"text\"",   "[]",          "{}",    "[1,\"a\",null]",
    "long string", "odd string", "deep object", "bytes",
};
// What goes as the arguments themselves.
const std::vector<std::string> kWholeArguments = {
    "missing",     "{}",         "null",        "42",    "\"text\"",    "[1,2]",
    "long string", "deep array", "deep object", "bytes", "empty bytes",
};

// Commands whose effect would end or stall the sweep itself; what they do with their arguments is
// covered by their own tests.
const std::map<std::string, std::string, std::less<>> kSkipped = {
    {"plugin:process|exit", "ends the program"},
    {"plugin:process|restart", "replaces the program with a new copy"},
    {"plugin:dialog|open", "shows a file chooser and answers when the user closes it"},
};

// Window operations that, without a window named, act on the calling window: the settings window this
// sweep runs in. Only their window name is swept, never with null, which also means the calling window.
const std::set<std::string, std::less<>> kActOnCaller = {
    "plugin:window|close",
    "plugin:window|destroy",
};

std::optional<std::string> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class BadInputProgramTest : public ProgramTest {
 protected:
  BadInputProgramTest() {
    // The program with the update endpoint of the environment: a closed local port, so that update
    // checks fail at once instead of waiting for a server far away.
    set_program(HALCYRA_E2E_PROGRAM);
  }

  std::filesystem::path command_list() const { return home() / "commands.txt"; }

  struct Answer {
    bool answered = false;
    bool ok = false;
    std::string reason;
    double ms = 0;
  };

  // Nesting five thousand deep takes WebKit itself a few hundred milliseconds to hand over, and a string of
  // a mebibyte goes both ways (the refusal quotes it) and leaves the page's collector megabytes to sweep:
  // tens of milliseconds on a quiet machine, now and then past a second on two busy cores. Those calls
  // get longer; a call that waits for anything still fails.
  static int limit_ms(const nlohmann::json& spec) {
    const std::string value = spec.value("whole", spec.value("value", std::string()));
    return value.starts_with("deep") || value == "long string" ? 3000 : 1000;
  }

  Answer call(const std::string& command, const nlohmann::json& spec) {
    auto outcome =
        session().execute_async(kSweepCall, nlohmann::json::array({command, spec, limit_ms(spec)}));
    Answer answer;
    if (!outcome) {
      answer.reason = "webdriver: " + outcome.error();
      return answer;
    }
    answer.answered = outcome->value("answered", false);
    answer.ok = outcome->value("ok", false);
    answer.reason = outcome->value("reason", std::string());
    answer.ms = outcome->value("ms", 0.0);
    return answer;
  }

  std::pair<std::optional<std::string>, std::optional<std::string>> files() const {
    return {read_bytes(data_dir() / kSettingsFileName), read_bytes(data_dir() / "statistics.json")};
  }

  bool statistics_session_open() const {
    auto text = read_bytes(data_dir() / "statistics.json");
    return text && nlohmann::json::parse(*text, nullptr, false).contains("activeSession");
  }

  // Brings the timer to a stop and waits until the statistics on disk say so, so that nothing but the
  // sweep's own calls writes a file.
  void settle() {
    auto state = invoke("get_timer_state");
    ASSERT_TRUE(state.has_value()) << state.error();
    if (state->at("state") == "idle") {
      return;
    }
    // The session that a start opened reaches the disk first; its end comes after the stop.
    if (state->at("state") == "working") {
      (void)wait_until([&] { return statistics_session_open(); }, 5s);
    }
    ASSERT_TRUE(invoke("stop_timer").has_value());
    ASSERT_TRUE(wait_until([&] { return !statistics_session_open(); }, 5s));
  }

  // One call with its checks; answers the refusal text (empty for a value).
  std::string sweep_call(const std::string& command, const nlohmann::json& spec) {
    const auto before = files();
    const Answer answer = call(command, spec);
    const std::string what = command + " " + spec.dump();
    ++m_calls;
    EXPECT_TRUE(answer.answered) << what << ": no answer within " << limit_ms(spec) << " ms "
                                 << answer.reason;
    EXPECT_TRUE(::kill(m_pid, 0) == 0) << what << ": the program ended\n" << program_output();
    if (::kill(m_pid, 0) != 0 || answer.reason.starts_with("webdriver")) {
      m_broken = true;
      return answer.reason;
    }
    if (answer.answered && !answer.ok) {
      ++m_refused;
      EXPECT_EQ(files(), before) << what << ": refused with \"" << answer.reason << "\" yet changed a file";
      return answer.reason.empty() ? std::string("(empty refusal)") : answer.reason;
    }
    settle();
    return {};
  }

  // Sweeps the values under `key` on top of `base`, and follows a value that got past `key` to the next
  // argument the command asks for.
  void sweep_key(const std::string& command, const nlohmann::json& base, const std::string& key, int depth) {
    static const std::regex kMissing("missing required key (\\w+)");
    std::optional<nlohmann::json> passing;
    std::string next_key;
    for (const auto& value : kValues) {
      if (m_broken) {
        return;
      }
      if (kActOnCaller.contains(command) && key == "label" && value == "null") {
        continue;
      }
      const std::string reason = sweep_call(command, {{"base", base}, {"key", key}, {"value", value}});
      std::smatch found;
      if (!passing && depth < 3 && std::regex_search(reason, found, kMissing) && found[1] != key) {
        const auto literal = nlohmann::json::parse(value, nullptr, false);
        if (!literal.is_discarded()) {
          passing = literal;
          next_key = found[1];
        }
      }
    }
    if (passing) {
      nlohmann::json next_base = base;
      next_base[key] = *passing;
      sweep_key(command, next_base, next_key, depth + 1);
    }
  }

  void sweep(const std::string& command) {
    SCOPED_TRACE(command);
    if (kActOnCaller.contains(command)) {
      // Arguments that name no window would name the settings window: only the name is swept.
      sweep_key(command, nlohmann::json::object(), "label", 0);
      return;
    }
    static const std::regex kMissing("missing required key (\\w+)");
    std::string first_key;
    for (const auto& whole : kWholeArguments) {
      if (m_broken) {
        return;
      }
      const std::string reason = sweep_call(command, {{"whole", whole}});
      std::smatch found;
      if (first_key.empty() && std::regex_search(reason, found, kMissing)) {
        first_key = found[1];
      }
    }
    if (!first_key.empty()) {
      sweep_key(command, nlohmann::json::object(), first_key, 0);
    }
  }

  pid_t m_pid = -1;
  int m_calls = 0;
  int m_refused = 0;
  bool m_broken = false;
};

TEST_F(BadInputProgramTest, EveryCommandAnswersBadArgumentsAtOnceAndARefusalChangesNoFile) {
  ScopedEnv list(kCommandListVariable, command_list().c_str());
  ScopedEnv endpoint("HALCYRA_TEST_UPDATE_ENDPOINT", "https://127.0.0.1:9/latest.json");
  write_onboarded_settings();
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(wait_until([&] { return session().switch_to_label("settings"); }, 30s));
  m_pid = program_pid().value_or(-1);
  ASSERT_GT(m_pid, 0);
  settle();

  std::vector<std::string> commands;
  std::ifstream names(command_list());
  for (std::string name; std::getline(names, name);) {
    commands.push_back(name);
  }
  // The list is the program's own: its command table and the window shell's commands both.
  ASSERT_TRUE(std::ranges::find(commands, "update_settings") != commands.end());
  ASSERT_TRUE(std::ranges::find(commands, "plugin:window|show") != commands.end());

  int swept = 0;
  for (const auto& command : commands) {
    if (kSkipped.contains(command)) {
      continue;
    }
    sweep(command);
    ++swept;
    ASSERT_FALSE(m_broken) << "the sweep lost the page at " << command << "\n" << program_output();
  }
  // The program still works after all of it.
  auto state = invoke("get_timer_state");
  ASSERT_TRUE(state.has_value()) << state.error();
  std::printf("bad input: %d of %zu commands swept, %d calls, %d refused\n", swept, commands.size(), m_calls,
              m_refused);
}

}  // namespace
}  // namespace halcyra::e2e
