/*
 * Tests how log settings are read, from the environment and from a ".env" file, and what log
 * output follows from them. The tests before the fixture call the parsing and decision functions
 * directly, mostly with tables of inputs. The LoggingInitTest cases run the set-up inside
 * EXPECT_EXIT: the child process prepares its environment and working folder, calls the set-up,
 * and can report back only through its exit code and its stderr text. Each child therefore folds
 * its checks into one exit code, and the parent matches the messages with a pattern.
 */
#include "app/logging.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "app/dotenv.h"
#include "shell/glib_log_bridge.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

TEST(LogFileSwitchTest, OnlyZeroAndOffInAnyCaseSwitchTheFileOff) {
  // The null case is an unset variable. The whole value is compared, without trimming: "off"
  // switches the file off but " off" does not, and "0" does but "00" does not. Words such as "no"
  // and "false" leave it on.
  const std::pair<const char*, bool> cases[] = {
      {nullptr, true}, {"0", false},    {"off", false}, {"OFF", false}, {"oFf", false}, {"00", true},
      {"no", true},    {"false", true}, {" off", true}, {"", true},     {"1", true}};
  for (const auto& [value, on] : cases) {
    SCOPED_TRACE(value ? value : "(unset)");
    EXPECT_EQ(log_file_enabled(value), on);
  }
}

TEST(LogFilterVariableTest, BlankGivesTheDefaultAndBadTextIsAnError) {
  // Three spaces count as no filter at all, and the default then passes Info but drops Debug for
  // this target.
  EXPECT_FALSE(log_filter_from("   ")->allows(log::Level::Debug, "halcyra"));
  EXPECT_TRUE(log_filter_from("   ")->allows(log::Level::Info, "halcyra"));
  // A bare level holds for targets that it does not name, here GTK's. In "x=y" the part after the
  // sign would have to be a level, so the text is refused.
  EXPECT_TRUE(log_filter_from("debug")->allows(log::Level::Debug, "Gtk"));
  EXPECT_FALSE(log_filter_from("x=y").has_value());
}

TEST(DotenvTest, ReadsNamesValuesQuotesAndComments) {
  // One text covers the lexical rules: comment and blank lines give no entry, spaces around the
  // name and value and the carriage return are dropped, "export" is skipped, \" inside double
  // quotes becomes a plain quote, a # inside single quotes is kept, and a name with nothing after
  // the sign still gives an entry.
  auto entries = parse_dotenv(
      "# comment\n\nHALCYRA_LOG = debug \r\nexport POSTHOG_HOST=\"https://a\\\"b\"\nPOSTHOG_API_KEY='x # "
      "y'\nEMPTY=\n");
  ASSERT_TRUE(entries.has_value()) << entries.error();
  EXPECT_EQ(*entries, (DotenvEntries{{"HALCYRA_LOG", "debug"},
                                     {"POSTHOG_HOST", "https://a\"b"},
                                     {"POSTHOG_API_KEY", "x # y"},
                                     {"EMPTY", ""}}));
}

TEST(DotenvTest, UnreadableLinesAreNamed) {
  const std::pair<const char*, const char*> cases[] = {
      {"A=1\nnot a line\n", "line 2: expected NAME=value"},
      {"1A=x", "line 1: expected NAME=value"},
      {"A=\"open", "line 1: unterminated quoted value"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_dotenv(text).error(), error);
  }
}

TEST(DotenvTest, SetsOnlyOurNamesAndNeverOverridesTheEnvironment) {
  ScopedEnv set("HALCYRA_LOG", "warn");
  ScopedEnv unset("HALCYRA_LOG_TO_FILE", nullptr);
  ScopedEnv foreign("LD_PRELOAD", nullptr);
  // The three names cover three outcomes: one already set in the environment, one of the program's
  // own that is unset, and a foreign one. The foreign name comes twice to show that it is reported
  // once.
  const auto ignored = apply_dotenv({{"HALCYRA_LOG", "trace"},
                                     {"HALCYRA_LOG_TO_FILE", "off"},
                                     {"LD_PRELOAD", "/x.so"},
                                     {"LD_PRELOAD", "/y.so"}});
  // HALCYRA_LOG is not in this list although its value was not used: the list is for names the
  // program does not read, not for names the environment already had.
  EXPECT_EQ(ignored, std::vector<std::string>{"LD_PRELOAD"});
  EXPECT_STREQ(std::getenv("HALCYRA_LOG"), "warn");
  EXPECT_STREQ(std::getenv("HALCYRA_LOG_TO_FILE"), "off");
  EXPECT_EQ(std::getenv("LD_PRELOAD"), nullptr);
}

TEST(DotenvTest, FoundInTheFolderOrAParent) {
  TempDir dir;
  // This makes ".env" itself a folder inside a/b, so the search has to look at the kind of entry
  // and not only at its name.
  std::filesystem::create_directories(dir.path() / "a/b/.env");
  EXPECT_EQ(find_dotenv(dir.path() / "a/b"), std::nullopt) << "a folder named .env is not one";
  std::ofstream(dir.path() / "a/.env") << "X=1\n";
  EXPECT_EQ(find_dotenv(dir.path() / "a/b"), dir.path() / "a/.env");
}

TEST(DotenvTest, OnlyTheUsersOwnRegularFileThatNoOneElseMayChangeIsTrusted) {
  // The owner and mode are passed in as plain numbers, so the cases need no change of file
  // ownership and give the same result whoever runs the tests.
  const uid_t user = 1000;
  struct Case {
    const char* name;
    // File type and permission bits together, as stat reports them. Of the permissions the write
    // bits for group and others matter: 0664 has the first, 0602 the second, 0644 neither.
    mode_t mode;
    uid_t owner;
    const char* refusal;  // none: read
  };
  const Case cases[] = {
      {"own, private", S_IFREG | 0600, user, nullptr},
      {"own, readable by all", S_IFREG | 0644, user, nullptr},
      {"another user's", S_IFREG | 0644, 1001, "it belongs to another user"},
      {"root's, for a user", S_IFREG | 0644, 0, "it belongs to another user"},
      {"own, group may write", S_IFREG | 0664, user, "other users may change it"},
      {"own, others may write", S_IFREG | 0602, user, "other users may change it"},
      {"a pipe", S_IFIFO | 0600, user, "it is not a regular file"},
      {"a device", S_IFCHR | 0600, user, "it is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refusal = dotenv_refusal(c.mode, c.owner, user);
    if (c.refusal == nullptr) {
      EXPECT_EQ(refusal, std::nullopt);
    } else {
      EXPECT_EQ(refusal, c.refusal);
    }
  }
}

// A file that cannot be opened gives an empty text, not an error.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The log set-up changes the whole process (its environment, GLib's writer, the console filter), so each
// of these runs in a child process of its own.
class LoggingInitTest : public ::testing::Test {
 protected:
  // In this style the child starts the test program anew and runs the test again up to its
  // EXPECT_EXIT. Set-up code written before that statement therefore runs in the child too. A
  // plain fork would carry over only the calling thread.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  TempDir m_dir;
  // Builds the same values at each call, so setup().log_dir also serves to look at the folder
  // afterwards. Neither "state" nor "logs" exists at first.
  LoggingSetup setup() const {
    LoggingSetup setup;
    setup.app_identifier = "org.halcyra.Halcyra";
    setup.log_dir = m_dir.path() / "state/logs";
    return setup;
  }
};

TEST_F(LoggingInitTest, DotenvSwitchesTheFileOffAndASecondCallDoesNothing) {
  std::ofstream(m_dir.path() / ".env") << "HALCYRA_LOG_TO_FILE=off\nLD_PRELOAD=/x.so\n";
  // The variables are removed first, since a value from the caller's environment would win over
  // the file. The two markers around the second call stand side by side in the pattern, so
  // anything that call printed between them would fail the match.
  EXPECT_EXIT(
      {
        ::unsetenv("HALCYRA_LOG_TO_FILE");
        ::unsetenv("HALCYRA_LOG");
        std::filesystem::current_path(m_dir.path());
        auto guard = init_logging(setup());
        const bool first_ok = guard.has_value() && guard->empty() && !std::getenv("LD_PRELOAD");
        std::fputs("second call:", stderr);
        auto again = init_logging(setup());
        std::fputs(":done\n", stderr);
        std::exit(first_ok && again.has_value() && again->empty() && !std::filesystem::exists(setup().log_dir)
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0),
      "\\[logging\\] Loaded \\.env from: \".*/\\.env\"\n\\[logging\\] Ignored LD_PRELOAD from \\.env: this "
      "program reads no such setting\nsecond call::done");
}

TEST_F(LoggingInitTest, ADotenvThatOthersMayChangeOrThatIsNoFileIsSkippedWithAWarning) {
  // A good file further up is not used instead: the first ".env" found is the one meant.
  std::ofstream(m_dir.path() / ".env") << "HALCYRA_LOG_TO_FILE=off\n";
  const auto below = m_dir.path() / "below";
  std::filesystem::create_directories(below);
  const auto env = below / ".env";
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* reason;
  };
  const Case cases[] = {
      {"group may write",
       [&] {
         std::ofstream(env) << "HALCYRA_LOG_TO_FILE=off\n";
         // Set after creation, because the process's umask can take the group's write bit away
         // from a new file.
         std::filesystem::permissions(env, std::filesystem::perms(0664));
       },
       "other users may change it"},
      // Reading a pipe would wait for a writer for good.
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(env.c_str(), 0600), 0); }, "it is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The path must be free for each case: mkfifo fails on an existing name.
    std::filesystem::remove(env);
    c.make();
    // The pattern is anchored at both ends, so the warning has to be the only output.
    EXPECT_EXIT(
        {
          ::unsetenv("HALCYRA_LOG_TO_FILE");
          std::filesystem::current_path(below);
          load_dotenv_file();
          std::exit(std::getenv("HALCYRA_LOG_TO_FILE") == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "^\\[logging\\] Warning: Skipped \\.env at \".*/below/\\.env\": " + std::string(c.reason) + "\n$");
  }
}

TEST_F(LoggingInitTest, WritesJsonLinesToAPrivateFolderAndBridgesGlib) {
  // The filter passes "written" and the GTK warning, and drops the Debug record and GTK's Info
  // record. Exit codes tell the failures apart: 2 for no log file, 4 for file output lost after
  // prepare_for_exec, 3 for a folder with other permissions than 0700. std::exit does not destroy
  // the local guard, so the text can be read back only because the queue was written out before.
  EXPECT_EXIT(
      {
        ::unsetenv("HALCYRA_LOG_TO_FILE");
        ::setenv("HALCYRA_LOG", "halcyra=info,Gtk=warn", 1);
        std::filesystem::current_path(m_dir.path());
        auto guard = init_logging(setup());
        if (!guard || !guard->file_guard) {
          std::exit(2);
        }
        log::info("halcyra_lib", "written", {{"n", 1}});
        log::debug("halcyra_lib", "not written");
        g_log_structured("Gtk", G_LOG_LEVEL_WARNING, "CODE_FILE", "gtkwindow.c", "CODE_LINE", "42", "MESSAGE",
                         "from GTK");
        g_log_structured("Gtk", G_LOG_LEVEL_INFO, "MESSAGE", "%s", "GTK detail");
        // Before a relaunch the queue is written out while the file output stays on.
        guard->prepare_for_exec();
        if (!guard->file_guard) {
          std::exit(4);
        }
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(setup().log_dir)) {
          // The file's name is not fixed here, so each entry of the folder is read.
          text += read_text(entry.path());
        }
        const bool private_folder = (std::filesystem::status(setup().log_dir).permissions() &
                                     std::filesystem::perms::all) == std::filesystem::perms::owner_all;
        std::fputs(text.c_str(), stderr);
        std::exit(private_folder ? 0 : 3);
      },
      ::testing::ExitedWithCode(0),
      "\\{\"timestamp\":\"[0-9T:.-]+Z\",\"level\":\"INFO\",\"fields\":\\{\"message\":\"written\",\"n\":1\\},"
      "\"target\":\"halcyra_lib\"\\}\n"
      "\\{\"timestamp\":\"[0-9T:.-]+Z\",\"level\":\"WARN\",\"fields\":\\{\"message\":\"from "
      "GTK\",\"log.target\":"
      "\"Gtk\",\"log.module_path\":\"Gtk\",\"log.file\":\"gtkwindow.c\",\"log.line\":42\\},\"target\":"
      "\"log\"\\}\n$");
}

TEST_F(LoggingInitTest, UnreadableFilterIsAnError) {
  // The expected message shows that the ".env" lookup ran even though the set-up then failed on
  // the filter.
  EXPECT_EXIT(
      {
        ::setenv("HALCYRA_LOG", "halcyra=loud", 1);
        std::filesystem::current_path(m_dir.path());
        auto guard = init_logging(setup());
        std::exit(!guard && guard.error() == "invalid filter directive `halcyra=loud`: unknown level `loud`"
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "No \\.env file found");
}

TEST_F(LoggingInitTest, UncreatableFolderLeavesTheConsole) {
  // A regular file in the parent's place makes creating the folder fail for root as well, which
  // missing permissions would not.
  std::ofstream(m_dir.path() / "state") << "a file where the folder should be";
  EXPECT_EXIT(
      {
        ::unsetenv("HALCYRA_LOG_TO_FILE");
        ::unsetenv("HALCYRA_LOG");
        auto guard = init_logging(setup());
        std::exit(guard && !guard->file_guard ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "Failed to create log directory \".*/state/logs\": ");
}

}  // namespace
}  // namespace halcyra
