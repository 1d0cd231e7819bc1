#pragma once

// A minidump of another process of ours, taken with ptrace from outside it: its threads with their
// registers and stacks, the loaded modules with their build ids, the crash's signal and address, the
// system and the process's memory map.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "app/personal_data.h"

namespace halcyra {

struct CrashDetails {
  pid_t pid = 0;
  pid_t crashed_thread = 0;
  int signal = 0;
  int code = 0;
  std::uint64_t fault_address = 0;
  // The crashed thread's general registers when the signal arrived (the mcontext gregs, in the kernel's
  // order); when absent, the registers ptrace reads are used.
  std::vector<std::int64_t> crash_registers;
};

struct ModuleInfo {
  std::string path;
  std::uint64_t base = 0;
  std::uint64_t size = 0;
  std::string build_id;  // hex
};

struct Minidump {
  std::string bytes;
  std::vector<ModuleInfo> modules;
  std::vector<pid_t> threads;
};

// Stops every thread of the process (which must let us trace it), reads what the dump needs and lets
// the threads go again. The texts of the dump (module names, the memory map, the process status and the
// system's version) go through `personal_data`, and the stacks are masked by it; the returned module
// list keeps the real paths.
std::expected<Minidump, std::string> write_minidump(const CrashDetails& crash,
                                                    const PersonalDataFilter& personal_data);

// The GNU build id of an ELF file as hex, or "".
std::string elf_build_id(const std::string& path);

}  // namespace halcyra
