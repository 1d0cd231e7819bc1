/*
 * Checks how launch at login is switched on and off through a desktop entry in the autostart
 * folder. The command line is built in two layers, first the quoting of each argument and then the
 * escapes of key file values, and GLib reads the result back to prove that both undo cleanly.
 * LaunchAtLogin writes that text to the entry file, removes it again, and takes the state from the
 * file, so an entry that the desktop has marked as off counts as disabled. Failures are returned
 * as texts that name the file.
 */
#include "shell/extensions/autostart.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/file_io.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

using BoolResult = std::expected<bool, std::string>;
using VoidResult = std::expected<void, std::string>;

// A percent sign is doubled because it starts a field code in an Exec line, but it does not call
// for quotes: 100% stays bare, and "50% off" is quoted for its space. The empty argument needs
// quotes, or it would vanish from the line.
TEST(ExecQuotingTest, ArgumentsAreQuotedOnlyWhenTheDesktopEntryRulesAskForIt) {
  struct Case {
    const char* argument;
    const char* quoted;
  };
  const Case cases[] = {
      {"/usr/bin/halcyra", "/usr/bin/halcyra"},
      {"--minimized", "--minimized"},
      {"a=b,c:d+e", "a=b,c:d+e"},
      {"", R"("")"},
      {"/home/ana/My Apps/halcyra", R"("/home/ana/My Apps/halcyra")"},
      {"it's", R"("it's")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {"$HOME", R"("\$HOME")"},
      {"`id`", R"("\`id\`")"},
      {R"(C:\dir)", R"("C:\\dir")"},
      {"a;b|c&d", R"("a;b|c&d")"},
      {"~/x", R"("~/x")"},
      {"(1)*?#<>", R"("(1)*?#<>")"},
      {"100%", "100%%"},
      {"50% off", R"("50%% off")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(quote_exec_argument(c.argument), c.quoted);
  }
}

TEST(ExecQuotingTest, TheValueEscapesComeOnTopOfTheQuoting) {
  // A backslash in a quoted argument ends up as four, a dollar sign as \\$, as the rules show.
  EXPECT_EQ(exec_value(R"(/opt/a\b $x/halcyra)", {"--minimized"}),
            R"("/opt/a\\\\b \\$x/halcyra" --minimized)");
  // A line break makes the quotes necessary but is not escaped by the quoting itself. Only the
  // second layer writes it as \n, so it has a single backslash.
  EXPECT_EQ(exec_value("/opt/line\nbreak/halcyra", {"--minimized"}),
            R"("/opt/line\nbreak/halcyra" --minimized)");
  EXPECT_EQ(exec_value("/opt/tab\there", {}), R"("/opt/tab\there")");
}

// GLib reads desktop entries the way desktops do: the key file undoes the value escapes, and the Exec
// line splits like a shell line, whose double-quote rules are the Desktop Entry quoting rules.
std::vector<std::string> exec_arguments_as_read(const std::string& entry_text) {
  GKeyFile* file = g_key_file_new();
  // Stays empty when a step below fails, so the comparison in the calling test fails too.
  std::vector<std::string> arguments;
  if (g_key_file_load_from_data(file, entry_text.c_str(), entry_text.size(), G_KEY_FILE_NONE, nullptr)) {
    char* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    int argc = 0;
    char** argv = nullptr;
    // The argument array is set only on success, so it is freed only inside this branch. The split
    // does not turn a doubled percent sign back into one, so programs tested through this helper
    // must not contain one.
    if (exec != nullptr && g_shell_parse_argv(exec, &argc, &argv, nullptr)) {
      arguments.assign(argv, argv + argc);
      g_strfreev(argv);
    }
    g_free(exec);
  }
  g_key_file_free(file);
  return arguments;
}

TEST(AutostartEntryTest, ADesktopReadsBackTheProgramAndItsArgument) {
  const char* programs[] = {
      "/usr/bin/halcyra",
      "/home/ana/My Apps/halcyra",
      R"(/opt/we\ird "dir"/$HOME/`x`/halcyra)",
      "/opt/new\nline/tab\there/halcyra",
      "/opt/ünïcode/halcyra",
  };
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    auto text = autostart_entry_text(LaunchAtLoginConfig{"/unused", "Halcyra", program});
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(exec_arguments_as_read(*text), (std::vector<std::string>{program, "--minimized"}));
  }
}

TEST(AutostartEntryTest, TheEntryStartsTheProgramMinimizedAndRefusesTextThatIsNotUtf8) {
  auto text = autostart_entry_text(LaunchAtLoginConfig{"/unused", "Halcyra", "/usr/bin/halcyra"});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Halcyra\n"
            "Exec=/usr/bin/halcyra --minimized\n"
            "Terminal=false\n");

  // The byte 0xff never occurs in UTF-8. The error text repeats it unchanged.
  auto bad = autostart_entry_text(LaunchAtLoginConfig{"/unused", "Halcyra", "/opt/\xff/halcyra"});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "The program's name or path is not valid UTF-8: \"/opt/\xff/halcyra\"");
}

TEST(AutostartEntryTest, EntriesSwitchedOffByTheDesktopDoNotCount) {
  struct Case {
    const char* text;
    bool active;
  };
  // An entry counts as on unless its own main group says otherwise. Spaces around the equals sign
  // do not matter, a commented-out key has no effect, and Hidden in the group of an action does
  // not switch off the entry.
  const Case cases[] = {
      {"[Desktop Entry]\nExec=halcyra\n", true},
      {"[Desktop Entry]\nHidden=true\n", false},
      {"[Desktop Entry]\nHidden = true\n", false},
      {"[Desktop Entry]\nHidden=false\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
      {"[Desktop Entry]\n# Hidden=true\n", true},
      {"[Desktop Entry]\nExec=x\n[Desktop Action quit]\nHidden=true\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(autostart_entry_is_active(c.text), c.active);
  }
}

// The members are initialised in the order they are declared, and each one uses the one before it:
// the folder, then the paths in it, then the object under test. Keep that order.
class LaunchAtLoginTest : public testing::Test {
 protected:
  TempDir dir;
  AppPaths paths = AppPaths::under(dir.path());
  LaunchAtLogin launch{
      LaunchAtLoginConfig{autostart_entry_file(paths, kAppIdentifier), "Halcyra", "/usr/bin/halcyra"}};
};

TEST_F(LaunchAtLoginTest, EnableWritesTheEntryAndDisableRemovesIt) {
  const auto entry = dir.path() / "autostart" / "org.halcyra.Halcyra.desktop";
  EXPECT_EQ(launch.config().entry_file, entry);
  // Comparing with a whole result, not just a bool, makes an error fail the check instead of
  // passing as "not enabled".
  EXPECT_EQ(launch.is_enabled(), BoolResult(false));
  EXPECT_TRUE(launch.disable().has_value()) << "disabling what was never enabled is fine";

  // The autostart folder does not exist yet, so enabling has to make it as well.
  ASSERT_TRUE(launch.enable().has_value());
  EXPECT_EQ(launch.is_enabled(), BoolResult(true));
  EXPECT_EQ(read_file(entry), autostart_entry_text(launch.config()));
  struct stat info {};
  ASSERT_EQ(::stat(entry.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: only the owner may read or write
  // the entry.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Nothing but the entry is left in the folder: the temporary file of the atomic write is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()), {}), 1);

  ASSERT_TRUE(launch.set_enabled(false).has_value());
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(launch.is_enabled(), BoolResult(false));
}

TEST_F(LaunchAtLoginTest, EnablingReplacesAnEntryTheDesktopSwitchedOff) {
  const auto entry = launch.config().entry_file;
  std::filesystem::create_directories(entry.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the next line reads it.
  std::ofstream(entry) << "[Desktop Entry]\nExec=/old/halcyra\nHidden=true\n";
  EXPECT_EQ(launch.is_enabled(), BoolResult(false));
  ASSERT_TRUE(launch.enable().has_value());
  EXPECT_EQ(read_file(entry), autostart_entry_text(launch.config()));
  EXPECT_EQ(launch.is_enabled(), BoolResult(true));
}

TEST_F(LaunchAtLoginTest, FailuresComeBackAsTexts) {
  // The autostart folder cannot be made: a file stands where it should be.
  std::ofstream(dir.path() / "autostart") << "not a folder";
  auto enabled = launch.enable();
  ASSERT_FALSE(enabled.has_value());
  EXPECT_TRUE(enabled.error().starts_with("Cannot write " + launch.config().entry_file.string() + ": "))
      << enabled.error();
  // A missing entry counts as success, but here the parent is a file, and the system reports that
  // as a different error, which must not be swallowed.
  auto disabled = launch.disable();
  ASSERT_FALSE(disabled.has_value());
  EXPECT_EQ(disabled.error(),
            "Cannot remove " + launch.config().entry_file.string() + ": Not a directory (os error 20)");
}

}  // namespace
}  // namespace halcyra
