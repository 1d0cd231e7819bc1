#include "app/crash_monitor.h"

#include <elf.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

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

// Three user-space addresses whose bytes spell the login "al" as a word, in memory order "\x17\nal\xd4U",
// "//-al-" and "\t Al \x7f", after a marker that finds them on a stack.
std::string pointers_spelling_al() {
  std::string bytes = "<stack fixture->";
  for (const std::uint64_t value : {0x000055d46c610a17ULL, 0x00002d6c612d2f2fULL, 0x00007f206c412009ULL}) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  return bytes;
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
  ScopedEnv user_variable("USER", "al");
  const std::string pointers = pointers_spelling_al();

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto monitor = CrashMonitor::start("/proc/self/exe");
    if (!monitor) {
      ::_exit(3);
    }
    // A path on the crashing thread's stack, as a buffer with the settings file's path would be.
    // And pointers whose bytes spell the login.
    const std::string path = pointers + home + "/.local/share/settings.json";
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
  // Stack memory is masked in place, only where text holds the home folder: the same length, still a
  // path, and the pointers before it unchanged.
  EXPECT_NE(attachment->payload.find(pointers + "~" + std::string(home.size() - 1, '/') +
                                     "/.local/share/settings.json"),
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

// The streams of a minidump, as the format lays them out.
class DumpReader {
 public:
  struct Range {
    std::uint64_t start = 0;
    std::string_view bytes;
  };

  explicit DumpReader(std::string bytes) : m_bytes(std::move(bytes)) {}

  std::string_view stream(std::uint32_t type) const {
    const auto count = at<std::uint32_t>(8);
    const auto directory = at<std::uint32_t>(12);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t entry = directory + i * 12;
      if (at<std::uint32_t>(entry) == type) {
        return bytes(at<std::uint32_t>(entry + 8), at<std::uint32_t>(entry + 4));
      }
    }
    return {};
  }
  // The memory list: each range's address and its bytes in the dump.
  std::vector<Range> memory() const {
    const std::string_view list = stream(5);
    const std::size_t list_at = static_cast<std::size_t>(list.data() - m_bytes.data());
    std::vector<Range> ranges;
    for (std::uint32_t i = 0; i < at<std::uint32_t>(list_at); ++i) {
      const std::size_t entry = list_at + 4 + i * 16;
      ranges.push_back(
          {at<std::uint64_t>(entry), bytes(at<std::uint32_t>(entry + 12), at<std::uint32_t>(entry + 8))});
    }
    return ranges;
  }

 private:
  template <typename T>
  T at(std::size_t offset) const {
    T value{};
    if (offset + sizeof value <= m_bytes.size()) {
      std::memcpy(&value, m_bytes.data() + offset, sizeof value);
    }
    return value;
  }
  std::string_view bytes(std::size_t offset, std::size_t size) const {
    return offset > m_bytes.size() ? std::string_view() : std::string_view(m_bytes).substr(offset, size);
  }

  std::string m_bytes;
};

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream stream{std::string(text)};
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The first five columns of a memory-map line: everything but the path.
std::vector<std::string> map_columns(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> found;
  for (std::string column; found.size() < 5 && stream >> column;) {
    found.push_back(column);
  }
  return found;
}

bool is_printable(char c) {
  return c >= 0x20 && c < 0x7f;
}

// A login of two letters ("al") spells itself in the bytes of many pointers. The dump of a waiting child
// keeps every byte of its stack but those of text that holds the home folder, and its memory map and
// status keep their columns and keys whatever the login ("xp" as in "r-xp", "name" as in "Name:").
TEST(MinidumpTest, OnlyTextHoldingTheHomeFolderIsMaskedAndTheStreamsKeepTheirShape) {
  using namespace std::string_literals;
  const std::string pointers = pointers_spelling_al();
  const std::string fixture = pointers + "HOME=/home/al\0PWD=/home/al/docs/al notes\0USER=al\0/home/alice\0"s;
  const std::string shown =
      pointers + "HOME=~///////\0PWD=~///////"s + "/docs/** notes\0USER=al\0/home/alice\0"s;

  int ready[2];
  int resume[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(resume), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alignas(16) volatile char on_stack[256] = {};
    for (std::size_t i = 0; i < fixture.size(); ++i) {
      on_stack[i] = fixture[i];
    }
    (void)!::write(ready[1], "r", 1);
    char go = 0;
    (void)!::read(resume[0], &go, 1);
    ::_exit(on_stack[0] == '<' ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);

  CrashDetails crash;
  crash.pid = child;
  crash.crashed_thread = child;
  const auto written = write_minidump(crash, PersonalDataFilter({"/home/al"}, {"al", "xp", "name"}));
  // What the child holds, read while it still waits.
  const std::string maps = read_all(fmt::format("/proc/{}/maps", child));
  const std::string status = read_all(fmt::format("/proc/{}/status", child));
  std::vector<std::pair<DumpReader::Range, std::string>> stacks;
  std::optional<DumpReader> dump;
  if (written) {
    dump.emplace(written->bytes);
    const int memory = ::open(fmt::format("/proc/{}/mem", child).c_str(), O_RDONLY | O_CLOEXEC);
    for (const auto& range : dump->memory()) {
      std::string held(range.bytes.size(), '\0');
      held.resize(static_cast<std::size_t>(
          std::max<ssize_t>(0, ::pread(memory, held.data(), held.size(), static_cast<off_t>(range.start)))));
      stacks.emplace_back(range, std::move(held));
    }
    ::close(memory);
  }
  (void)!::write(resume[1], "g", 1);
  int exit_status = 0;
  EXPECT_EQ(::waitpid(child, &exit_status, 0), child);
  for (const int fd : {ready[0], ready[1], resume[0], resume[1]}) {
    ::close(fd);
  }
  ASSERT_TRUE(written.has_value()) << written.error();

  // One stack per thread; a sanitizer may have started a thread of its own in the child, which goes on
  // running, so only the waiting thread's stack, the one with the fixture, is compared.
  bool fixture_seen = false;
  for (const auto& [range, held] : stacks) {
    ASSERT_EQ(range.bytes.size(), held.size());
    const std::size_t fixture_at = held.find(pointers);
    if (fixture_at == std::string::npos) {
      continue;
    }
    fixture_seen = true;
    EXPECT_EQ(range.bytes.substr(fixture_at, shown.size()), shown);
    for (std::size_t i = 0; i < held.size(); ++i) {
      if (held[i] == range.bytes[i]) {
        continue;
      }
      std::size_t start = i;
      std::size_t end = i;
      while (start > 0 && is_printable(held[start - 1])) {
        --start;
      }
      while (end < held.size() && is_printable(held[end])) {
        ++end;
      }
      EXPECT_NE(held.substr(start, end - start).find("/home/al"), std::string::npos)
          << "stack byte " << i << " changed outside text holding the home folder";
      i = end;
    }
  }
  EXPECT_TRUE(fixture_seen);

  // Mappings by their address range: a thread that goes on running may map more meanwhile.
  std::map<std::string, std::vector<std::string>> held_maps;
  for (const auto& line : lines_of(maps)) {
    const auto found = map_columns(line);
    held_maps[found.empty() ? std::string() : found.front()] = found;
  }
  std::size_t compared = 0;
  for (const auto& line : lines_of(dump->stream(0x47670009))) {
    const auto found = map_columns(line);
    if (const auto held_map = held_maps.find(found.empty() ? std::string() : found.front());
        held_map != held_maps.end()) {
      EXPECT_EQ(found, held_map->second) << line;
      ++compared;
    }
  }
  EXPECT_GT(compared, 5u);
  const auto status_lines = lines_of(status);
  const auto dumped_status_lines = lines_of(dump->stream(0x47670003));
  ASSERT_EQ(dumped_status_lines.size(), status_lines.size());
  for (std::size_t i = 0; i < status_lines.size(); ++i) {
    EXPECT_EQ(dumped_status_lines[i].substr(0, dumped_status_lines[i].find(':')),
              status_lines[i].substr(0, status_lines[i].find(':')));
  }
}

}  // namespace
}  // namespace halcyra
