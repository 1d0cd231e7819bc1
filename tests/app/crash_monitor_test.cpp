#include "app/crash_monitor.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/minidump.h"
#include "core/json/json.h"
#include "crash_test_support.h"
#include "support/https_test_server.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

using namespace std::chrono_literals;

TEST(CrashMonitorTest, RecognisesItsArgument) {
  EXPECT_EQ(crash_monitor_socket({"halcyra", "--halcyra-crash-monitor=3"}), 3);
  EXPECT_EQ(crash_monitor_socket({"halcyra", "--minimized"}), std::nullopt);
  EXPECT_EQ(crash_monitor_socket({"halcyra", "--halcyra-crash-monitor=x"}), std::nullopt);
  EXPECT_EQ(crash_monitor_socket({"halcyra", "--halcyra-crash-monitor="}), std::nullopt);
}

// What an independent reader of the dump shows: the debugger of the LLVM project opens it as a core file.
std::string read_dump_with_lldb(const std::filesystem::path& dump) {
  const std::string command = "lldb --no-lldbinit --batch -o 'target create --core \"" + dump.string() +
                              "\"' -o 'thread list' -o 'image list' 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return output;
  }
  std::array<char, 4096> buffer;
  while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
    output.append(buffer.data(), got);
  }
  ::pclose(pipe);
  return output;
}

class CrashMonitorCrashTest : public ::testing::TestWithParam<int> {};

TEST_P(CrashMonitorCrashTest, CrashedChildIsDumpedAndReported) {
  const int crash_signal = GetParam();
  TempDir dir;
  HttpsTestServer server(dir.path());
  const std::string dsn = "https://pubkey@" + server.base_url().substr(8) + "/42";
  ScopedEnv dsn_variable("HALCYRA_TEST_CRASH_DSN", dsn.c_str());
  ScopedEnv ca_variable("HALCYRA_TEST_CA_FILE", server.certificate_file().c_str());
  // The folder above the test binary's stands for the home folder, so that the program's own path and
  // its memory map lie inside it.
  const std::string home =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string();
  ScopedEnv home_variable("HOME", home.c_str());

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto monitor = CrashMonitor::start("/proc/self/exe");
    if (!monitor) {
      ::_exit(3);
    }
    // A path on the crashing thread's stack, as a buffer with the settings file's path would be.
    const std::string path = home + "/.local/share/settings.json";
    volatile char on_stack[512] = {};
    for (std::size_t i = 0; i < path.size() && i + 1 < sizeof on_stack; ++i) {
      on_stack[i] = path[i];
    }
    if (crash_signal == SIGSEGV) {
      volatile int* nowhere = nullptr;
      *nowhere = 1;
    }
    std::abort();
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), crash_signal);

  const auto requests = server.wait_for_requests(1, 20s);
  ASSERT_EQ(requests.size(), 1u);
  const auto envelope = parse_envelope(requests[0].body);
  ASSERT_NE(envelope.item("event"), nullptr);
  const auto event = nlohmann::json::parse(envelope.item("event")->payload);
  EXPECT_EQ(event.at("level"), "fatal");
  EXPECT_EQ(event.at("release"), "halcyra@1.0.3");
  const auto& exception = event.at("exception").at("values")[0];
  EXPECT_EQ(exception.at("type"), crash_signal == SIGSEGV ? "SIGSEGV" : "SIGABRT");
  EXPECT_EQ(exception.at("thread_id"), child);
  // The monitor's copy starts no session of its own.
  EXPECT_EQ(envelope.item("session"), nullptr);

  const auto* attachment = envelope.item("attachment");
  ASSERT_NE(attachment, nullptr);
  EXPECT_EQ(attachment->header.at("attachment_type"), "event.minidump");
  ASSERT_GT(attachment->payload.size(), 1000u);
  // Neither the event nor the dump (its memory map, its module names in UTF-16, its stacks) names the
  // home folder.
  EXPECT_EQ(envelope.item("event")->payload.find(home), std::string::npos);
  EXPECT_EQ(attachment->payload.find(home), std::string::npos);
  std::string wide_home;
  for (char c : home) {
    wide_home += c;
    wide_home += '\0';
  }
  EXPECT_EQ(attachment->payload.find(wide_home), std::string::npos);
  // Stack memory is masked in place: the same length, still a path.
  EXPECT_NE(attachment->payload.find("~" + std::string(home.size() - 1, '/') + "/.local/share/settings.json"),
            std::string::npos);
  const auto dump_file = dir.path() / "crash.dmp";
  std::ofstream(dump_file, std::ios::binary) << attachment->payload;

  const std::string shown = read_dump_with_lldb(dump_file);
  EXPECT_NE(shown.find("Process " + std::to_string(child) + " stopped"), std::string::npos) << shown;
  EXPECT_NE(shown.find("tid = " + std::to_string(child)), std::string::npos) << shown;
  EXPECT_NE(shown.find(crash_signal == SIGSEGV ? "SIGSEGV" : "SIGABRT"), std::string::npos) << shown;
  EXPECT_NE(shown.find(this_program_name()), std::string::npos) << shown;
  EXPECT_NE(shown.find("libc.so"), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashMonitorCrashTest, ::testing::Values(SIGSEGV, SIGABRT),
                         [](const auto& param_info) {
                           return std::string(param_info.param == SIGSEGV ? "Segv" : "Abort");
                         });

TEST(MinidumpTest, BuildIdOfThisProgramMatchesTheLoader) {
  const auto images = loaded_images();
  ASSERT_FALSE(images.empty());
  EXPECT_EQ(elf_build_id(images[0].code_file), images[0].build_id);
  EXPECT_EQ(elf_build_id("/nonexistent"), "");
}

// A small ELF file: its header, one note segment and the build-id note (with another note before it),
// then `padding` bytes, as a damaged or odd file on disk could have it.
std::string small_elf(Elf64_Nhdr build_id_note, std::uint64_t segment_size = 0) {
  const std::string other_name("Go\0\0", 4);
  const std::string build_id_name("GNU\0", 4);
  const std::string id("\xde\xad\xbe\xef\x01", 5);
  std::string notes;
  const auto add_note = [&notes](Elf64_Nhdr note, const std::string& name, const std::string& desc) {
    notes.append(reinterpret_cast<const char*>(&note), sizeof note);
    notes += name;
    notes += desc;
    notes.resize((notes.size() + 3) & ~std::size_t{3}, '\0');
  };
  add_note({4, 4, 4}, other_name, "abcd");
  add_note(build_id_note, build_id_name, id);

  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_phoff = sizeof header;
  header.e_phentsize = sizeof(Elf64_Phdr);
  header.e_phnum = 1;
  Elf64_Phdr segment{};
  segment.p_type = PT_NOTE;
  segment.p_offset = sizeof header + sizeof segment;
  segment.p_filesz = segment_size != 0 ? segment_size : notes.size();
  std::string file(reinterpret_cast<const char*>(&header), sizeof header);
  file.append(reinterpret_cast<const char*>(&segment), sizeof segment);
  return file + notes;
}

TEST(MinidumpTest, BuildIdIsReadFromTheNoteSegmentAndDamagedFilesGiveNone) {
  const TempDir dir;
  const auto build_id_of = [&dir](const std::string& bytes) {
    const auto path = dir.path() / "module";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return elf_build_id(path.string());
  };
  const Elf64_Nhdr good{4, 5, NT_GNU_BUILD_ID};
  const std::string whole = small_elf(good);
  EXPECT_EQ(build_id_of(whole), "deadbeef01");

  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not an ELF file", "#!/bin/sh\necho hello\n" + std::string(100, ' ')},
      {"header only", whole.substr(0, sizeof(Elf64_Ehdr))},
      {"cut in the program headers", whole.substr(0, sizeof(Elf64_Ehdr) + 10)},
      {"cut in the notes", whole.substr(0, whole.size() - 3)},
      {"a description longer than its segment", small_elf({4, 0xfffffff0, NT_GNU_BUILD_ID})},
      {"a name longer than its segment", small_elf({0xfffffff0, 5, NT_GNU_BUILD_ID})},
      {"a segment that claims four gigabytes", small_elf(good, 0xffffffffULL)},
      {"no build-id note", small_elf({4, 5, NT_GNU_BUILD_ID + 1})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(build_id_of(c.bytes), "") << c.what;
  }
}

}  // namespace
}  // namespace halcyra
