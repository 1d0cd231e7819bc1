/*
 * Writes a minidump of another process on x86-64 Linux, using /proc and ptrace. write_minidump()
 * reads the memory map, stops the threads, copies their registers and stacks, lets them go, and
 * only then lays out the file in a DumpBuffer. Contexts, stacks and names are put before the lists
 * that point to them, so their offsets are known when a list is written; the header's directory
 * offset alone is patched in at the end. Texts pass the personal-data filter and stacks are masked
 * on the way in.
 */
#include "app/minidump.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

namespace halcyra {
namespace {

// Stream types of the format, and the two Linux text streams that readers use for the process.
constexpr std::uint32_t kThreadListStream = 3;
constexpr std::uint32_t kModuleListStream = 4;
constexpr std::uint32_t kMemoryListStream = 5;
constexpr std::uint32_t kExceptionStream = 6;
constexpr std::uint32_t kSystemInfoStream = 7;
constexpr std::uint32_t kMiscInfoStream = 15;
constexpr std::uint32_t kLinuxProcStatus = 0x47670003;
constexpr std::uint32_t kLinuxMaps = 0x47670009;

constexpr std::uint32_t kContextAmd64 = 0x00100000;
constexpr std::uint32_t kContextControl = kContextAmd64 | 0x1;
constexpr std::uint32_t kContextInteger = kContextAmd64 | 0x2;
constexpr std::uint32_t kContextSegments = kContextAmd64 | 0x4;
// The full size of CONTEXT_AMD64. amd64_context() fills the front part and leaves the rest zero.
constexpr std::size_t kContextSize = 1232;
// Per thread, counted upwards from just below the stack pointer, so a deeper stack loses its
// outermost frames.
constexpr std::size_t kMaxStack = 256 * 1024;
constexpr std::uint32_t kElfBuildIdSignature = 0x4270454c;  // "LEpB": a CodeView record holding a build id

// One line of /proc/<pid>/maps. `end` is the first address past the mapping, and `path` is empty
// for anonymous memory.
struct Mapping {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t offset = 0;
  std::string permissions;
  std::string path;
};

// Reads to the end of the stream instead of asking for a size, which /proc files report as zero. A
// file that cannot be opened gives an empty string.
std::string read_text_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Where a memory-map line's path begins, after the address range, permissions, offset, device and inode;
// npos when the line names none.
std::size_t path_start_of(const std::string& line) {
  // Stays 0 unless the scan gets as far as %n, since the starred fields store and count nothing.
  // For "7f00-7f10 r-xp 00000000 08:01 42 /usr/lib/x.so" it becomes 33, the index of the first
  // slash. On a line without a path it reaches the line's length, which the test below turns into
  // npos.
  int start = 0;
  (void)std::sscanf(line.c_str(), "%*x-%*x %*7s %*x %*s %*s %n", &start);
  return start > 0 && static_cast<std::size_t>(start) < line.size() ? static_cast<std::size_t>(start)
                                                                    : std::string::npos;
}

std::vector<Mapping> parse_maps(const std::string& text) {
  std::vector<Mapping> maps;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    Mapping mapping;
    char permissions[8] = {};
    unsigned long long start = 0;
    unsigned long long end = 0;
    unsigned long long offset = 0;
    // A line without all four fields is skipped. %7s leaves room for the terminator in the eight
    // bytes of `permissions`.
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx", &start, &end, permissions, &offset) < 4) {
      continue;
    }
    mapping.start = start;
    mapping.end = end;
    mapping.offset = offset;
    mapping.permissions = permissions;
    // Taken as the rest of the line, because a path may contain spaces at which %s would stop.
    if (const std::size_t path_start = path_start_of(line); path_start != std::string::npos) {
      mapping.path = line.substr(path_start);
    }
    maps.push_back(std::move(mapping));
  }
  return maps;
}

// Each line of `text` as `filter_line` gives it back, the line breaks kept.
template <typename FilterLine>
std::string filter_lines(std::string_view text, FilterLine filter_line) {
  std::string out;
  while (!text.empty()) {
    // The last line may lack its break: npos then makes substr() take the rest. "a\n" is one line
    // and gives back one break, with no empty line after it.
    const std::size_t end = text.find('\n');
    out += filter_line(std::string(text.substr(0, end)));
    if (end == std::string_view::npos) {
      break;
    }
    out += '\n';
    text.remove_prefix(end + 1);
  }
  return out;
}

// Only the paths of the memory map are text: the columns before them stay as its readers parse them,
// whatever the login name ("xp" would otherwise be taken out of "r-xp").
std::string filtered_maps(std::string_view text, const PersonalDataFilter& personal_data) {
  return filter_lines(text, [&personal_data](const std::string& line) {
    const std::size_t path_start = path_start_of(line);
    return path_start == std::string::npos
               ? line
               : line.substr(0, path_start) + personal_data.apply(line.substr(path_start));
  });
}

// The process status: "Key:\tvalue" lines whose keys stay as they are.
std::string filtered_status(std::string_view text, const PersonalDataFilter& personal_data) {
  return filter_lines(text, [&personal_data](const std::string& line) {
    // The first colon ends the key and stays with it. A line without a colon is filtered as a
    // whole.
    const std::size_t colon = line.find(':');
    return colon == std::string::npos
               ? personal_data.apply(line)
               : line.substr(0, colon + 1) + personal_data.apply(line.substr(colon + 1));
  });
}

// The little-endian byte image of the dump, built front to back; RVAs are offsets into it.
class DumpBuffer {
 public:
  // Also the RVA of whatever is put next. RVAs are 32 bits wide in the format.
  std::uint32_t position() const { return static_cast<std::uint32_t>(m_bytes.size()); }
  // The type decides how many bytes are written, so the calls name it: a plain 0 would be put as a
  // four-byte int even where the format has a two-byte field.
  template <typename T>
  void put(T value) {
    const auto* bytes = reinterpret_cast<const char*>(&value);
    m_bytes.append(bytes, sizeof(T));
  }
  void put_bytes(const void* data, std::size_t size) { m_bytes.append(static_cast<const char*>(data), size); }
  void pad(std::size_t count) { m_bytes.append(count, '\0'); }
  // Counts from the start of the image: at position 13, align(4) adds three zero bytes and the
  // next put lands at 16.
  void align(std::size_t alignment) {
    while (m_bytes.size() % alignment != 0) {
      m_bytes.push_back('\0');
    }
  }
  // Overwrites bytes that are already in the image, so the place must have been put before;
  // nothing grows or moves.
  template <typename T>
  void patch(std::uint32_t at, T value) {
    std::memcpy(m_bytes.data() + at, &value, sizeof(T));
  }
  // A length-prefixed UTF-16 string; ASCII paths are widened byte by byte.
  std::uint32_t put_string(const std::string& text) {
    // The length in front counts bytes and leaves out the terminator: "ab" is stored as 4, then
    // two UTF-16 units, then a zero unit. The returned offset is that of the length, which is
    // where the format's references point.
    align(4);
    const std::uint32_t at = position();
    put<std::uint32_t>(static_cast<std::uint32_t>(text.size() * 2));
    for (unsigned char c : text) {
      put<std::uint16_t>(c);
    }
    put<std::uint16_t>(0);
    return at;
  }
  // Moves the image out, so every put and patch has to come before it.
  std::string take() { return std::move(m_bytes); }

 private:
  std::string m_bytes;
};

// CONTEXT_AMD64 from the kernel's register set.
std::string amd64_context(const user_regs_struct& regs) {
  std::string context(kContextSize, '\0');
  // Writes as many bytes as the value's type has. The kernel's fields are eight bytes wide, so
  // without the casts below cs at offset 56 would run over its neighbours up to offset 63.
  auto set = [&](std::size_t offset, auto value) {
    std::memcpy(context.data() + offset, &value, sizeof value);
  };
  set(48, kContextControl | kContextInteger | kContextSegments);
  set(56, static_cast<std::uint16_t>(regs.cs));
  set(58, static_cast<std::uint16_t>(regs.ds));
  set(60, static_cast<std::uint16_t>(regs.es));
  set(62, static_cast<std::uint16_t>(regs.fs));
  set(64, static_cast<std::uint16_t>(regs.gs));
  set(66, static_cast<std::uint16_t>(regs.ss));
  set(68, static_cast<std::uint32_t>(regs.eflags));
  // In the order of CONTEXT_AMD64, which differs from the kernel's: rax goes to offset 120, rsp as
  // the fifth to 152 and rip as the last to 248. Reordering the list would swap registers in the
  // dump.
  const std::uint64_t general[] = {regs.rax, regs.rcx, regs.rdx, regs.rbx, regs.rsp, regs.rbp,
                                   regs.rsi, regs.rdi, regs.r8,  regs.r9,  regs.r10, regs.r11,
                                   regs.r12, regs.r13, regs.r14, regs.r15, regs.rip};
  for (std::size_t i = 0; i < std::size(general); ++i) {
    set(120 + i * 8, general[i]);
  }
  return context;
}

// Replaces the registers ptrace read, which tell where the thread stands now, with those recorded
// for the crash. Segment registers are not among the ones copied and keep the values of `base`. A
// record with fewer than NGREG entries, an empty one included, changes nothing.
user_regs_struct registers_from_gregs(const std::vector<std::int64_t>& gregs, user_regs_struct base) {
  if (gregs.size() < NGREG) {
    return base;
  }
  auto g = [&](int index) { return static_cast<unsigned long long>(gregs[static_cast<std::size_t>(index)]); };
  base.r8 = g(REG_R8);
  base.r9 = g(REG_R9);
  base.r10 = g(REG_R10);
  base.r11 = g(REG_R11);
  base.r12 = g(REG_R12);
  base.r13 = g(REG_R13);
  base.r14 = g(REG_R14);
  base.r15 = g(REG_R15);
  base.rdi = g(REG_RDI);
  base.rsi = g(REG_RSI);
  base.rbp = g(REG_RBP);
  base.rbx = g(REG_RBX);
  base.rdx = g(REG_RDX);
  base.rax = g(REG_RAX);
  base.rcx = g(REG_RCX);
  base.rsp = g(REG_RSP);
  base.rip = g(REG_RIP);
  base.eflags = g(REG_EFL);
  return base;
}

// Lists the threads that exist at this moment; one started later is missed. The digit test drops
// "." and "..", and sorting gives a stable order, which readdir() does not promise. A process that
// is gone gives an empty list.
std::vector<pid_t> thread_ids(pid_t pid) {
  std::vector<pid_t> threads;
  DIR* dir = ::opendir(fmt::format("/proc/{}/task", pid).c_str());
  if (dir == nullptr) {
    return threads;
  }
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') {
      threads.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
    }
  }
  ::closedir(dir);
  std::sort(threads.begin(), threads.end());
  return threads;
}

// Stops one thread for reading; false when it is gone or refuses.
bool attach(pid_t tid) {
  // PTRACE_ATTACH only sends the stop and returns. Registers can be read once waitpid() has
  // reported it, hence the loop. After a true result the caller has to detach the thread.
  if (::ptrace(PTRACE_ATTACH, tid, nullptr, nullptr) != 0) {
    return false;
  }
  int status = 0;
  while (true) {
    // __WALL makes the wait cover threads made by clone(), which a plain waitpid() does not
    // report.
    if (::waitpid(tid, &status, __WALL) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (WIFSTOPPED(status)) {
      if (WSTOPSIG(status) == SIGSTOP) {
        return true;
      }
      // Another signal arrived first: keep it pending for the thread and wait for our stop.
      ::ptrace(PTRACE_CONT, tid, nullptr,
               reinterpret_cast<void*>(static_cast<std::intptr_t>(WSTOPSIG(status))));
      continue;
    }
    // The thread exited or was killed before it stopped.
    return false;
  }
}

std::string read_memory(int memory, std::uint64_t start, std::uint64_t size) {
  std::string bytes(size, '\0');
  // In /proc/<pid>/mem the file offset is the address. The read can end early at memory that is
  // not readable, so the string is cut to what arrived, and to nothing on failure; the dump
  // records that length.
  const ssize_t got = ::pread(memory, bytes.data(), size, static_cast<off_t>(start));
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

// Joins a file's mappings into one module that runs from the mapping of its offset 0 to the
// highest end. A library at 0x1000-0x2000 with offset 0 and at 0x2000-0x5000 with offset 0x1000
// becomes base 0x1000, size 0x4000.
std::vector<ModuleInfo> modules_of(const std::vector<Mapping>& maps) {
  std::vector<ModuleInfo> modules;
  // From path to position in `modules`. Positions stay valid while the vector grows, where
  // pointers would not, but not past the erase below.
  std::map<std::string, std::size_t> index;
  for (const auto& mapping : maps) {
    // Leaves out anonymous memory, kernel names such as "[stack]", and deleted files, whose
    // contents can no longer be read at that path.
    if (mapping.path.empty() || mapping.path[0] != '/' || mapping.path.ends_with(" (deleted)")) {
      continue;
    }
    auto found = index.find(mapping.path);
    if (found == index.end()) {
      // Without the file's beginning there is no base to give, so the file waits for a mapping
      // with offset 0.
      if (mapping.offset != 0) {
        continue;
      }
      index[mapping.path] = modules.size();
      modules.push_back({mapping.path, mapping.start, mapping.end - mapping.start, {}});
    } else {
      auto& module = modules[found->second];
      // Relies on the ascending addresses of the memory map: an end below the base would wrap
      // round to a huge size.
      module.size = std::max(module.size, mapping.end - module.base);
    }
  }
  // Only ELF files are modules; data files mapped by the program are not.
  std::erase_if(modules, [](ModuleInfo& module) {
    std::ifstream file(module.path, std::ios::binary);
    char magic[4] = {};
    file.read(magic, 4);
    return !file || std::memcmp(magic, ELFMAG, SELFMAG) != 0;
  });
  // After the erase, so that only ELF files are searched for a build id.
  for (auto& module : modules) {
    module.build_id = elf_build_id(module.path);
  }
  return modules;
}

// Two digits make a byte: "0aff" gives 0x0a and 0xff. A single last digit is dropped, and
// std::stoi throws on anything that is not hex; the input here is what elf_build_id() printed, or
// empty.
std::string hex_to_bytes(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

}  // namespace

std::string elf_build_id(const std::string& path) {
  // Reads only the header, the program headers and the note segments: the program alone is over a
  // hundred megabytes with its debug information, and the monitor looks at every mapped library.
  std::ifstream file(path, std::ios::binary);
  // clear() comes first because a failed read leaves the stream in a state in which seekg() does
  // nothing. A short read counts as a failure, so no half-filled structure is used.
  const auto read_at = [&file](std::uint64_t offset, void* into, std::size_t size) {
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
    return file.good();
  };
  Elf64_Ehdr header;
  // A 32-bit file has other structure layouts and gives no id, and neither does one whose program
  // headers are smaller than the structure read below.
  if (!read_at(0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize < sizeof(Elf64_Phdr)) {
    return {};
  }
  // A note segment holds a few short notes; a larger one is not worth reading.
  constexpr std::uint64_t largest_notes = 64 * 1024;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr program;
    // The step between entries is the size the file states, which may be larger than the
    // structure.
    if (!read_at(header.e_phoff + static_cast<std::uint64_t>(i) * header.e_phentsize, &program,
                 sizeof program)) {
      break;
    }
    // The size comes from the file, so it is tested before a buffer of that size is made.
    if (program.p_type != PT_NOTE || program.p_filesz > largest_notes) {
      continue;
    }
    std::string notes(program.p_filesz, '\0');
    if (!read_at(program.p_offset, notes.data(), notes.size())) {
      continue;
    }
    std::size_t offset = 0;
    // A note is a 12-byte header, the owner's name and the descriptor, the latter two padded to
    // four bytes. A "GNU" note with a 20-byte id takes 12 + 4 + 20 = 36 bytes, and the next one
    // starts there.
    while (offset + sizeof(Elf64_Nhdr) <= notes.size()) {
      Elf64_Nhdr note;
      std::memcpy(&note, notes.data() + offset, sizeof note);
      // Widened before the 3 is added: in 32 bits a size of 0xffffffff would wrap round to 0 and
      // pass the bounds test.
      const std::size_t name_size = (std::size_t{note.n_namesz} + 3) & ~std::size_t{3};
      const std::size_t desc_size = (std::size_t{note.n_descsz} + 3) & ~std::size_t{3};
      const std::size_t name_at = offset + sizeof note;
      // Uses the unpadded descriptor size, because the last note may end without its padding.
      if (name_at + name_size + note.n_descsz > notes.size()) {
        break;
      }
      // Note types are numbered by each owner, so the name has to match too. Its length of 4
      // includes the terminator, which the comparison covers.
      if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
          std::memcmp(notes.data() + name_at, "GNU", 4) == 0) {
        std::string hex;
        for (std::size_t b = 0; b < note.n_descsz; ++b) {
          hex += fmt::format("{:02x}", static_cast<unsigned char>(notes[name_at + name_size + b]));
        }
        return hex;
      }
      offset = name_at + name_size + desc_size;
    }
  }
  return {};
}

// Threads that cannot be stopped are left out, and the dump fails only when none is left or the
// memory map is unreadable. The process stands still just while registers and stacks are copied.
std::expected<Minidump, std::string> write_minidump(const CrashDetails& crash,
                                                    const PersonalDataFilter& personal_data) {
  const std::string maps_text = read_text_file(fmt::format("/proc/{}/maps", crash.pid));
  if (maps_text.empty()) {
    return std::unexpected(fmt::format("the memory map of process {} cannot be read", crash.pid));
  }
  // May come back empty; the dump then carries an empty status stream.
  const std::string status_text = read_text_file(fmt::format("/proc/{}/status", crash.pid));
  const auto maps = parse_maps(maps_text);

  struct ThreadState {
    pid_t tid;
    user_regs_struct regs;
    std::string stack;
    std::uint64_t stack_start;
  };
  std::vector<ThreadState> threads;
  // Kept apart from `threads`: a thread whose registers cannot be read is left out of the dump but
  // is stopped all the same and has to be detached.
  std::vector<pid_t> attached;
  for (pid_t tid : thread_ids(crash.pid)) {
    if (!attach(tid)) {
      continue;
    }
    attached.push_back(tid);
    user_regs_struct regs{};
    if (::ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0) {
      continue;
    }
    // Done before the stacks are read, since the stack to copy is found by rsp. It then belongs to
    // the crash, as the context does.
    if (tid == crash.crashed_thread) {
      regs = registers_from_gregs(crash.crash_registers, regs);
    }
    threads.push_back({tid, regs, {}, 0});
  }
  if (threads.empty()) {
    for (pid_t tid : attached) {
      ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
    }
    return std::unexpected(
        fmt::format("no thread of process {} could be stopped: {}", crash.pid, std::strerror(errno)));
  }
  // If this fails, the dump still gets every thread's registers, with empty stacks.
  const int memory = ::open(fmt::format("/proc/{}/mem", crash.pid).c_str(), O_RDONLY | O_CLOEXEC);
  for (auto& thread : threads) {
    // From just below the stack pointer (the red zone) to the end of its mapping, within a limit.
    const std::uint64_t sp = thread.regs.rsp;
    const auto mapping =
        std::find_if(maps.begin(), maps.end(), [&](const Mapping& m) { return sp >= m.start && sp < m.end; });
    // A stack pointer outside every mapping leaves this thread's stack empty.
    if (mapping == maps.end() || memory < 0) {
      continue;
    }
    // The x86-64 ABI lets a function use 128 bytes below rsp. The start does not go below the
    // mapping, and a small rsp gives 0 instead of wrapping round.
    thread.stack_start = std::max<std::uint64_t>(mapping->start, sp >= 128 ? sp - 128 : 0);
    const std::uint64_t end = std::min<std::uint64_t>(mapping->end, thread.stack_start + kMaxStack);
    // The stacks hold paths too, the main thread's the program's arguments and environment (HOME, PWD);
    // the text that holds them is masked in place, and nothing else, so that no pointer the stack walk
    // reads changes and nothing moves.
    thread.stack = personal_data.mask(read_memory(memory, thread.stack_start, end - thread.stack_start));
  }
  if (memory >= 0) {
    ::close(memory);
  }
  // Only after the last read of the process's memory. The module search below works on files, so
  // the threads need not wait for it.
  for (pid_t tid : attached) {
    ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
  }
  const auto modules = modules_of(maps);

  DumpBuffer dump;
  // Has to equal the number of entries pushed to `directory` below, because the header is written
  // before they exist.
  constexpr std::uint32_t kStreams = 8;
  dump.put<std::uint32_t>(0x504d444d);  // "MDMP"
  dump.put<std::uint32_t>(0xa793);
  dump.put<std::uint32_t>(kStreams);
  dump.put<std::uint32_t>(0);  // directory, patched below
  dump.put<std::uint32_t>(0);
  dump.put<std::uint32_t>(static_cast<std::uint32_t>(std::time(nullptr)));
  dump.put<std::uint64_t>(0);
  // One directory entry: twelve bytes that tell a stream's type, length and place.
  struct Entry {
    std::uint32_t type;
    std::uint32_t size;
    std::uint32_t rva;
  };
  std::vector<Entry> directory;

  // Thread contexts and stacks first; the lists refer to them.
  std::vector<std::uint32_t> context_rvas;
  std::vector<std::uint32_t> stack_rvas;
  // Zero stands for no context. A real one cannot be at 0, where the header is.
  std::uint32_t crash_context_rva = 0;
  for (const auto& thread : threads) {
    // CONTEXT_AMD64 is a structure with 16-byte alignment.
    dump.align(16);
    context_rvas.push_back(dump.position());
    if (thread.tid == crash.crashed_thread) {
      crash_context_rva = dump.position();
    }
    dump.put_bytes(amd64_context(thread.regs).data(), kContextSize);
    dump.align(16);
    stack_rvas.push_back(dump.position());
    dump.put_bytes(thread.stack.data(), thread.stack.size());
  }

  dump.align(4);
  // The start of the stream being written, set anew for each one; its length is the position minus
  // this. Padding and strings that are not part of the stream therefore have to be put before it
  // is set.
  std::uint32_t at = dump.position();
  dump.put<std::uint32_t>(static_cast<std::uint32_t>(threads.size()));
  // 48 bytes each, with suspend count, priorities and thread block left zero. Two threads make a
  // stream of 4 + 2 * 48 = 100 bytes.
  for (std::size_t i = 0; i < threads.size(); ++i) {
    dump.put<std::uint32_t>(static_cast<std::uint32_t>(threads[i].tid));
    dump.put<std::uint32_t>(0);
    dump.put<std::uint32_t>(0);
    dump.put<std::uint32_t>(0);
    dump.put<std::uint64_t>(0);
    dump.put<std::uint64_t>(threads[i].stack_start);
    dump.put<std::uint32_t>(static_cast<std::uint32_t>(threads[i].stack.size()));
    dump.put<std::uint32_t>(stack_rvas[i]);
    dump.put<std::uint32_t>(static_cast<std::uint32_t>(kContextSize));
    dump.put<std::uint32_t>(context_rvas[i]);
  }
  directory.push_back({kThreadListStream, dump.position() - at, at});

  // Module names and build-id records, then the module list.
  std::vector<std::uint32_t> name_rvas;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cv_records;
  for (const auto& module : modules) {
    // Filtered only now, after the build id was read from the real path.
    name_rvas.push_back(dump.put_string(personal_data.apply(module.path)));
    dump.align(4);
    // The signature and the raw id: 24 bytes for a 20-byte id, and just the 4 bytes of the
    // signature for a module without one.
    const std::uint32_t cv_at = dump.position();
    const std::string build_id = hex_to_bytes(module.build_id);
    dump.put<std::uint32_t>(kElfBuildIdSignature);
    dump.put_bytes(build_id.data(), build_id.size());
    cv_records.emplace_back(dump.position() - cv_at, cv_at);
  }
  dump.align(4);
  at = dump.position();
  dump.put<std::uint32_t>(static_cast<std::uint32_t>(modules.size()));
  // 108 bytes each, written without gaps although the 8-byte base follows a 4-byte count. The
  // records must follow each other directly, which is why names and ids were put beforehand.
  for (std::size_t i = 0; i < modules.size(); ++i) {
    dump.put<std::uint64_t>(modules[i].base);
    dump.put<std::uint32_t>(static_cast<std::uint32_t>(modules[i].size));
    dump.put<std::uint32_t>(0);  // checksum
    dump.put<std::uint32_t>(0);  // time stamp
    dump.put<std::uint32_t>(name_rvas[i]);
    dump.pad(52);  // version information
    dump.put<std::uint32_t>(cv_records[i].first);
    dump.put<std::uint32_t>(cv_records[i].second);
    dump.pad(8);   // misc record
    dump.pad(16);  // reserved
  }
  directory.push_back({kModuleListStream, dump.position() - at, at});

  // Needs no align(4): the module list began aligned and its count and records are multiples of
  // four bytes.
  at = dump.position();
  dump.put<std::uint32_t>(static_cast<std::uint32_t>(threads.size()));
  // Points to the same stack bytes as the thread list, so each stack is stored once.
  for (std::size_t i = 0; i < threads.size(); ++i) {
    dump.put<std::uint64_t>(threads[i].stack_start);
    dump.put<std::uint32_t>(static_cast<std::uint32_t>(threads[i].stack.size()));
    dump.put<std::uint32_t>(stack_rvas[i]);
  }
  directory.push_back({kMemoryListStream, dump.position() - at, at});

  at = dump.position();
  dump.put<std::uint32_t>(static_cast<std::uint32_t>(crash.crashed_thread));
  dump.put<std::uint32_t>(0);
  // The signal number takes the place of the exception code, and `crash.code` that of the
  // exception flags.
  dump.put<std::uint32_t>(static_cast<std::uint32_t>(crash.signal));
  dump.put<std::uint32_t>(static_cast<std::uint32_t>(crash.code));
  dump.put<std::uint64_t>(0);
  dump.put<std::uint64_t>(crash.fault_address);
  dump.put<std::uint32_t>(0);
  dump.put<std::uint32_t>(0);
  // The format reserves fifteen parameters of eight bytes even when, as here, the count before
  // them is zero.
  dump.pad(15 * 8);
  // If the crashed thread could not be stopped, size and offset are both zero, and the stream
  // still tells thread, signal and address.
  dump.put<std::uint32_t>(crash_context_rva != 0 ? static_cast<std::uint32_t>(kContextSize) : 0);
  dump.put<std::uint32_t>(crash_context_rva);
  directory.push_back({kExceptionStream, dump.position() - at, at});

  utsname names{};
  ::uname(&names);
  // Put ahead of the stream, which refers to it by offset.
  const std::uint32_t version_rva = dump.put_string(
      personal_data.apply(fmt::format("{} {} {}", names.sysname, names.release, names.version)));
  dump.align(4);
  at = dump.position();
  unsigned major = 0;
  unsigned minor = 0;
  unsigned build = 0;
  // "6.8.0-31-generic" gives 6, 8 and 0. Numbers that the release does not have stay zero.
  std::sscanf(names.release, "%u.%u.%u", &major, &minor, &build);
  dump.put<std::uint16_t>(9);  // AMD64
  dump.put<std::uint16_t>(6);
  dump.put<std::uint16_t>(0);
  // The field is one byte wide, so more than 255 processors are given as 255.
  dump.put<std::uint8_t>(static_cast<std::uint8_t>(std::min<long>(255, ::sysconf(_SC_NPROCESSORS_ONLN))));
  dump.put<std::uint8_t>(0);
  dump.put<std::uint32_t>(major);
  dump.put<std::uint32_t>(minor);
  dump.put<std::uint32_t>(build);
  dump.put<std::uint32_t>(0x8201);  // Linux
  dump.put<std::uint32_t>(version_rva);
  dump.put<std::uint16_t>(0);
  dump.put<std::uint16_t>(0);
  // The processor details of the format, left zero.
  dump.pad(24);
  directory.push_back({kSystemInfoStream, dump.position() - at, at});

  at = dump.position();
  // The stream begins with its own length: three 4-byte fields and 12 bytes of padding.
  dump.put<std::uint32_t>(24);
  dump.put<std::uint32_t>(1);  // the process id is given
  dump.put<std::uint32_t>(static_cast<std::uint32_t>(crash.pid));
  dump.pad(12);
  directory.push_back({kMiscInfoStream, dump.position() - at, at});

  at = dump.position();
  // Filtering can change the length, so the size is taken from the filtered text. The two text
  // streams have no count or terminator; the directory alone tells where they end.
  const std::string status_shown = filtered_status(status_text, personal_data);
  dump.put_bytes(status_shown.data(), status_shown.size());
  directory.push_back({kLinuxProcStatus, dump.position() - at, at});
  at = dump.position();
  const std::string maps_shown = filtered_maps(maps_text, personal_data);
  dump.put_bytes(maps_shown.data(), maps_shown.size());
  directory.push_back({kLinuxMaps, dump.position() - at, at});

  // The texts can end at any position.
  dump.align(4);
  const std::uint32_t directory_rva = dump.position();
  for (const auto& entry : directory) {
    dump.put<std::uint32_t>(entry.type);
    dump.put<std::uint32_t>(entry.size);
    dump.put<std::uint32_t>(entry.rva);
  }
  // The fourth header field: it follows the signature, the version and the stream count, four
  // bytes each.
  dump.patch<std::uint32_t>(12, directory_rva);

  Minidump result;
  result.bytes = dump.take();
  // These keep their real paths; only the names inside the image went through the filter.
  result.modules = modules;
  // The threads that are in the dump, in the order of its thread list.
  for (const auto& thread : threads) {
    result.threads.push_back(thread.tid);
  }
  return result;
}

}  // namespace halcyra
