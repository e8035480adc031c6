// tolvane-os2-loader [--elsewhere] [--hold OS2PATH] PROGRAM.EXE [WORD ...]
// tolvane-os2-loader --imports PROGRAM.EXE
//
// Runs an OS/2 program on this machine as OS/2 would start it: each object of the LX file
// mapped at its base address, every fixup record applied, each DOSCALLS import bound to
// the emulation's function of that call, and the entry point entered with the argument
// string (the program name, a NUL, the words joined by one blank, a NUL, a NUL) and the
// environment on the program's own stack. Whatever OS/2 would refuse, or that this loader
// does not know, ends it with status 127 and the reason on standard error.
//
// --elsewhere maps every object at another address than its base, each moved by another
// distance, and keeps the bases themselves inaccessible: the program then runs only if
// its internal fixups name every address it holds. --hold opens an existing file for
// reading and writing, denying nothing, and keeps it open while the program runs, as
// another program that writes it would. --imports lists the imports of every
// fixup record, one "MODULE.ORDINAL" a line, after the import module name table, one
// "module NAME" a line, and runs nothing.
//
// The loader is a 32-bit program and is not built with the sanitizers: the program runs on
// a stack the loader maps for it, and calls the emulation from there, which AddressSanitizer
// would take for a stack it does not know.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "lx_module.h"
#include "sys/os2/os2_api.h"

namespace {

constexpr int kRefused = 127;
constexpr uint32_t kModuleHandle = 1;
// Where --elsewhere puts object i: far from every base, each object moved by its own distance.
constexpr uint32_t kElsewhere = 0x04000000;
constexpr uint32_t kElsewhereStep = 0x01010000;

// The DOSCALLS functions the emulation provides, by their ordinals: written apart from the
// LX writer's table, so that an ordinal the writer gets wrong, or two it swaps, shows.
struct Binding {
  uint32_t ordinal;
  void* function;
};
const Binding kDosCalls[] = {
    {234, reinterpret_cast<void*>(&DosExit)},      {256, reinterpret_cast<void*>(&DosSetFilePtr)},
    {257, reinterpret_cast<void*>(&DosClose)},     {263, reinterpret_cast<void*>(&DosFindClose)},
    {264, reinterpret_cast<void*>(&DosFindFirst)}, {265, reinterpret_cast<void*>(&DosFindNext)},
    {273, reinterpret_cast<void*>(&DosOpen)},      {281, reinterpret_cast<void*>(&DosRead)},
    {282, reinterpret_cast<void*>(&DosWrite)},
};

[[noreturn]] void Refuse(const std::string& why) {
  fprintf(stderr, "tolvane-os2-loader: %s\n", why.c_str());
  _exit(kRefused);
}

uint32_t RoundUpToPage(uint32_t size) {
  return (size + lxload::kPageSize - 1) & ~(lxload::kPageSize - 1);
}

std::string ImportName(const lxload::Module& module, const lxload::Fixup& fixup) {
  if (fixup.target == 0 || fixup.target > module.import_modules.size())
    Refuse("an import from module " + std::to_string(fixup.target) + ", which is not listed");
  return module.import_modules[fixup.target - 1] + "." + std::to_string(fixup.offset);
}

uint32_t ImportAddress(const lxload::Module& module, const lxload::Fixup& fixup) {
  std::string name = ImportName(module, fixup);
  if (module.import_modules[fixup.target - 1] == "DOSCALLS") {
    for (const Binding& call : kDosCalls) {
      if (call.ordinal == fixup.offset) return reinterpret_cast<uintptr_t>(call.function);
    }
  }
  Refuse("the program imports " + name + ", which this system does not provide");
}

class Loader {
 public:
  Loader(const lxload::Module& module, const std::vector<uint8_t>& file, bool elsewhere)
      : module_(module), file_(file), elsewhere_(elsewhere) {}

  void MapObjects() {
    for (size_t i = 0; i < module_.objects.size(); ++i) {
      const lxload::Object& object = module_.objects[i];
      uint32_t address = elsewhere_
                             ? kElsewhere + static_cast<uint32_t>(i) * kElsewhereStep + object.base
                             : object.base;
      if (elsewhere_) Map(object.base, RoundUpToPage(object.size), PROT_NONE);
      uint8_t* memory = Map(address, RoundUpToPage(object.size), PROT_READ | PROT_WRITE);
      for (size_t page = 0; page < object.pages.size(); ++page) {
        const lxload::Page& data = object.pages[page];
        memcpy(memory + page * lxload::kPageSize, file_.data() + data.file_offset, data.size);
      }
      addresses_.push_back(address);
    }
  }

  void ApplyFixups() {
    for (size_t i = 0; i < module_.objects.size(); ++i) {
      const lxload::Object& object = module_.objects[i];
      for (size_t page = 0; page < object.pages.size(); ++page) {
        uint32_t page_address = addresses_[i] + static_cast<uint32_t>(page) * lxload::kPageSize;
        for (const lxload::Fixup& fixup : module_.fixups[object.page_numbers[page] - 1])
          Apply(fixup, page_address);
      }
    }
  }

  void Protect() {
    for (size_t i = 0; i < module_.objects.size(); ++i) {
      const lxload::Object& object = module_.objects[i];
      int protection = ((object.flags & lxload::kReadable) ? PROT_READ : 0) |
                       ((object.flags & lxload::kWritable) ? PROT_WRITE : 0) |
                       ((object.flags & lxload::kExecutable) ? PROT_EXEC : 0);
      if (mprotect(reinterpret_cast<void*>(addresses_[i]), RoundUpToPage(object.size),
                   protection) != 0)
        Refuse("cannot protect an object");
    }
  }

  uint32_t Address(uint32_t object, uint32_t offset) const {
    return addresses_[object - 1] + offset;
  }

 private:
  uint8_t* Map(uint32_t address, uint32_t size, int protection) {
    void* wanted = reinterpret_cast<void*>(address);
    void* got =
        mmap(wanted, size, protection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got != wanted) {
      if (got != MAP_FAILED) munmap(got, size);
      char why[80];
      snprintf(why, sizeof why, "cannot map %u bytes at %08X", size, address);
      Refuse(why);
    }
    return static_cast<uint8_t*>(got);
  }

  // Writes the bytes of the field that lie on this page: a field that crosses into the
  // next page has a record there as well.
  void Apply(const lxload::Fixup& fixup, uint32_t page_address) {
    uint32_t target;
    if (fixup.import) {
      target = ImportAddress(module_, fixup) + fixup.additive;
    } else {
      if (fixup.target == 0 || fixup.target > addresses_.size())
        Refuse("a fixup to object " + std::to_string(fixup.target) + ", which does not exist");
      target = Address(fixup.target, fixup.offset + fixup.additive);
    }
    uint32_t field = page_address + static_cast<uint32_t>(fixup.source_offset);
    uint32_t value = fixup.source == lxload::kSourceOffset32 ? target : target - (field + 4);
    for (uint32_t i = 0; i < 4; ++i) {
      uint32_t byte = field + i;
      if (byte - page_address < lxload::kPageSize)
        *reinterpret_cast<uint8_t*>(byte) = static_cast<uint8_t>(value >> (8 * i));
    }
  }

  const lxload::Module& module_;
  const std::vector<uint8_t>& file_;
  bool elsewhere_;
  std::vector<uint32_t> addresses_;
};

// OS/2 opens standard input, output and error for every process; so does the loader, lest
// a file the program opens take handle 1 and receive the console's text.
void KeepStandardHandlesOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) _exit(kRefused);
  }
}

// Another program's handle on `path`, open for reading and writing until the end.
void HoldOpen(const char* path) {
  HFILE handle = 0;
  ULONG action = 0;
  if (DosOpen(path, &handle, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
              OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr) != NO_ERROR)
    Refuse(std::string("cannot hold ") + path + " open");
}

// The environment and, right after it, the argument string, as OS/2 lays them out.
std::vector<char> StartStrings(const char* program, char** words, int count,
                               size_t& argument_string) {
  static const char kEnvironment[] = "PATH=C:\\OS2;C:\\\0COMSPEC=C:\\OS2\\CMD.EXE\0";
  std::vector<char> strings(kEnvironment, kEnvironment + sizeof kEnvironment);
  argument_string = strings.size();
  strings.insert(strings.end(), program, program + strlen(program) + 1);
  for (int i = 0; i < count; ++i) {
    if (i > 0) strings.push_back(' ');
    strings.insert(strings.end(), words[i], words[i] + strlen(words[i]));
  }
  strings.push_back('\0');
  strings.push_back('\0');
  return strings;
}

}  // namespace

// Where the program goes should its entry point return: OS/2 then ends the process with
// the value in EAX as its status.
extern "C" [[noreturn]] void ProgramReturned(uint32_t status) {
  DosExit(EXIT_PROCESS, status);
}
asm(".text\n"
    "ReturnFromProgram:\n"
    "  push %eax\n"
    "  call ProgramReturned\n");
extern "C" void ReturnFromProgram();

[[noreturn]] static void Enter(uint32_t entry, uint32_t* stack) {
  asm volatile(
      "mov %0, %%esp\n\t"
      "xor %%ebp, %%ebp\n\t"
      "jmp *%1"
      :
      : "r"(stack), "r"(entry)
      : "memory");
  __builtin_unreachable();
}

int main(int argc, char** argv) {
  KeepStandardHandlesOpen();
  signal(SIGPIPE, SIG_IGN);  // OS/2 reports a broken pipe to the writer as a return code
  int first = 1;
  bool elsewhere = false, imports = false;
  for (; first < argc && strncmp(argv[first], "--", 2) == 0; ++first) {
    if (strcmp(argv[first], "--elsewhere") == 0) {
      elsewhere = true;
    } else if (strcmp(argv[first], "--imports") == 0) {
      imports = true;
    } else if (strcmp(argv[first], "--hold") == 0 && first + 1 < argc) {
      HoldOpen(argv[++first]);
    } else {
      Refuse(std::string("unknown option ") + argv[first]);
    }
  }
  if (first >= argc)
    Refuse("usage: tolvane-os2-loader [--elsewhere | --imports] PROGRAM [WORD ...]");

  std::ifstream in(argv[first], std::ios::binary);
  if (!in) Refuse(std::string("cannot open ") + argv[first]);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  lxload::Module module;
  std::string error;
  if (!lxload::ReadLxModule(file, module, error)) Refuse(argv[first] + std::string(": ") + error);

  if (imports) {
    for (const std::string& name : module.import_modules) printf("module %s\n", name.c_str());
    std::set<std::string> names;
    for (const auto& page : module.fixups) {
      for (const lxload::Fixup& fixup : page) {
        if (fixup.import) names.insert(ImportName(module, fixup));
      }
    }
    for (const std::string& name : names) printf("%s\n", name.c_str());
    return 0;
  }

  if (elsewhere && (module.flags & lxload::kNoInternalFixups))
    Refuse("the program has no internal fixups: it can only be loaded at its bases");
  Loader loader(module, file, elsewhere);
  loader.MapObjects();
  loader.ApplyFixups();
  loader.Protect();

  const lxload::Object& stack_object = module.objects[module.stack_object - 1];
  if (module.stack_offset > stack_object.size || module.stack_offset % 4 != 0 ||
      module.stack_offset < 64)
    Refuse("the stack pointer lies outside its object");
  const lxload::Object& entry_object = module.objects[module.entry_object - 1];
  if (module.entry_offset >= entry_object.size || !(entry_object.flags & lxload::kExecutable))
    Refuse("the entry point lies outside code");

  size_t argument_string = 0;
  std::vector<char> strings =
      StartStrings("TOLVANE", argv + first + 1, argc - first - 1, argument_string);
  uint32_t* stack =
      reinterpret_cast<uint32_t*>(loader.Address(module.stack_object, module.stack_offset)) - 5;
  stack[0] = reinterpret_cast<uintptr_t>(&ReturnFromProgram);
  stack[1] = kModuleHandle;
  stack[2] = 0;
  stack[3] = reinterpret_cast<uintptr_t>(strings.data());
  stack[4] = reinterpret_cast<uintptr_t>(strings.data() + argument_string);
  fflush(stdout);
  Enter(loader.Address(module.entry_object, module.entry_offset), stack);
}
