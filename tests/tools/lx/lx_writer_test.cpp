// The LX writer over small ELF images made here: what it keeps (objects, entry point,
// stack, a fixup for every address and every call into DOSCALLS), read back by the
// loader's own reader of the format, and what it refuses.
#include <elf.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "elf_reader.h"
#include "lx_module.h"
#include "lx_writer.h"

namespace {

// Far enough apart that an address alone tells its segment: Field and Elf take one from kData up
// as data, one below as code.
constexpr uint32_t kCode = 0x10000, kData = 0x20000, kStack = 0x30000;
// Symbols 1 and 2 stand for the sections .text and .data; the named ones follow.
constexpr uint32_t kTextSymbol = 1, kDataSymbol = 2, kFirstNamed = 3;
// These are indexes into `sections` in Elf, so the order there must keep .text at 1 and .data at
// 2.
constexpr uint16_t kUndefined = SHN_UNDEF, kInText = 1, kInData = 2, kAbsolute = SHN_ABS;

// A linked program as ld would leave it, made in memory: three segments (code, data with
// zeroed data after it, stack) and the relocations --emit-relocs keeps.
struct Program {
  std::vector<uint8_t> code = std::vector<uint8_t>(64, 0x90);
  std::vector<uint8_t> data = std::vector<uint8_t>(16, 0);
  uint32_t zeroed = 32, stack = 8192, entry = kCode + 4;
  struct Symbol {
    std::string name;
    uint16_t section;
    uint32_t value;
  };
  std::vector<Symbol> symbols;
  struct Relocation {
    uint32_t address, type, symbol;
  };
  std::vector<Relocation> relocations;
  bool rela = false;

  // Gives back the index the symbol will have in the ELF table, 3 for the first one, for use in
  // Field. It follows from the place in `symbols`, so that vector may only grow at its end.
  uint32_t Symbol(const std::string& name, uint16_t section, uint32_t value = 0) {
    symbols.push_back({name, section, value});
    return kFirstNamed + static_cast<uint32_t>(symbols.size()) - 1;
  }
  // A field at `address` holding `value`, relocated as `type` against `symbol`.
  void Field(uint32_t address, uint32_t value, uint32_t type, uint32_t symbol) {
    // Four bytes are written without a check of the length, so a test that needs a field further
    // in has to enlarge `code` or `data` first. kData + 8 goes to bytes 8 to 11 of the data.
    std::vector<uint8_t>& bytes = address >= kData ? data : code;
    memcpy(bytes.data() + (address - (address >= kData ? kData : kCode)), &value, 4);
    relocations.push_back({address, type, symbol});
  }
  std::vector<uint8_t> Elf() const;
};

template <typename T>
void Append(std::vector<uint8_t>& out, const T& value) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

std::vector<uint8_t> Program::Elf() const {
  // Layout: header, program headers, code, data, relocations, symbols, names, sections.
  std::vector<uint8_t> text_rel, data_rel, symtab(sizeof(Elf32_Sym), 0), strtab(1, 0);
  for (const Relocation& r : relocations) {
    Elf32_Rel rel{r.address, ELF32_R_INFO(r.symbol, r.type)};
    Append(r.address >= kData ? data_rel : text_rel, rel);
  }
  // They follow the null symbol that `symtab` starts with and so get the indexes 1 and 2,
  // kTextSymbol and kDataSymbol. With them the table has three local symbols, and the first global
  // one is kFirstNamed.
  Append(symtab, Elf32_Sym{0, kCode, 0, ELF32_ST_INFO(STB_LOCAL, STT_SECTION), 0, kInText});
  Append(symtab, Elf32_Sym{0, kData, 0, ELF32_ST_INFO(STB_LOCAL, STT_SECTION), 0, kInData});
  // `auto`, since inside Program the name Symbol means the function, which hides the struct.
  for (const auto& s : symbols) {
    Append(symtab, Elf32_Sym{static_cast<uint32_t>(strtab.size()), s.value, 0,
                             ELF32_ST_INFO(STB_GLOBAL, STT_NOTYPE), 0, s.section});
    strtab.insert(strtab.end(), s.name.begin(), s.name.end() + 1);
  }
  // In the order of `sections` below, since name_at[i] is the name of section i. The empty name
  // takes one byte and ".text" six, so ".data" begins at 7.
  const char* names[] = {"",          ".text",   ".data",   ".stack",   ".rel.text",
                         ".rel.data", ".symtab", ".strtab", ".shstrtab"};
  std::vector<uint8_t> shstrtab;
  std::vector<uint32_t> name_at;
  for (const char* name : names) {
    name_at.push_back(static_cast<uint32_t>(shstrtab.size()));
    shstrtab.insert(shstrtab.end(), name, name + strlen(name) + 1);
  }

  // Room for the ELF header and three program headers, 52 + 3 * 32 = 148 bytes, filled in at the
  // end once the offsets they hold are known. `place` then puts the default code at 160, the next
  // multiple of 16, and the data at 224.
  std::vector<uint8_t> out(sizeof(Elf32_Ehdr) + 3 * sizeof(Elf32_Phdr), 0);
  auto place = [&](const std::vector<uint8_t>& bytes) {
    while (out.size() % 16 != 0) out.push_back(0);
    uint32_t at = static_cast<uint32_t>(out.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
    return at;
  };
  uint32_t code_at = place(code), data_at = place(data), text_rel_at = place(text_rel),
           data_rel_at = place(data_rel), symtab_at = place(symtab), strtab_at = place(strtab),
           shstrtab_at = place(shstrtab);
  uint32_t rel_type = rela ? SHT_RELA : SHT_REL;
  // The links are indexes into this same list: 6 is .symtab, 7 its .strtab, and the 1 and 2 after
  // the 6 name the section that the relocations patch. The 3 in .symtab's entry is the index of
  // its first global symbol, kFirstNamed. Moving an entry means changing these, and e_shnum and
  // e_shstrndx below.
  Elf32_Shdr sections[] = {
      {},
      {name_at[1], SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, kCode, code_at,
       static_cast<uint32_t>(code.size()), 0, 0, 16, 0},
      {name_at[2], SHT_PROGBITS, SHF_ALLOC | SHF_WRITE, kData, data_at,
       static_cast<uint32_t>(data.size()), 0, 0, 16, 0},
      {name_at[3], SHT_NOBITS, SHF_ALLOC | SHF_WRITE, kStack, 0, stack, 0, 0, 1, 0},
      {name_at[4], rel_type, SHF_INFO_LINK, 0, text_rel_at, static_cast<uint32_t>(text_rel.size()),
       6, 1, 4, sizeof(Elf32_Rel)},
      {name_at[5], SHT_REL, SHF_INFO_LINK, 0, data_rel_at, static_cast<uint32_t>(data_rel.size()),
       6, 2, 4, sizeof(Elf32_Rel)},
      {name_at[6], SHT_SYMTAB, 0, 0, symtab_at, static_cast<uint32_t>(symtab.size()), 7, 3, 4,
       sizeof(Elf32_Sym)},
      {name_at[7], SHT_STRTAB, 0, 0, strtab_at, static_cast<uint32_t>(strtab.size()), 0, 0, 1, 0},
      {name_at[8], SHT_STRTAB, 0, 0, shstrtab_at, static_cast<uint32_t>(shstrtab.size()), 0, 0, 1,
       0},
  };
  while (out.size() % 4 != 0) out.push_back(0);
  uint32_t sections_at = static_cast<uint32_t>(out.size());
  for (const Elf32_Shdr& section : sections) Append(out, section);

  Elf32_Ehdr header{};
  memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS32;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_EXEC;
  header.e_machine = EM_386;
  header.e_version = EV_CURRENT;
  header.e_entry = entry;
  header.e_phoff = sizeof header;
  header.e_shoff = sections_at;
  header.e_ehsize = sizeof header;
  header.e_phentsize = sizeof(Elf32_Phdr);
  header.e_phnum = 3;
  header.e_shentsize = sizeof(Elf32_Shdr);
  header.e_shnum = 9;
  header.e_shstrndx = 8;
  memcpy(out.data(), &header, sizeof header);
  Elf32_Phdr segments[] = {
      {PT_LOAD, code_at, kCode, kCode, static_cast<uint32_t>(code.size()),
       static_cast<uint32_t>(code.size()), PF_R | PF_X, 0x1000},
      {PT_LOAD, data_at, kData, kData, static_cast<uint32_t>(data.size()),
       static_cast<uint32_t>(data.size()) + zeroed, PF_R | PF_W, 0x1000},
      {PT_LOAD, 0, kStack, kStack, 0, stack, PF_R | PF_W, 0x1000},
  };
  memcpy(out.data() + sizeof header, segments, sizeof segments);
  return out;
}

// The program as the loader's reader sees the LX file written from it.
lxload::Module WrittenAndRead(const Program& program) {
  lx::Image image;
  std::string error;
  // EXPECT, not ASSERT, because ASSERT returns without a value and cannot stand in a function that
  // gives one back. After a failure here the test goes on with what was read so far.
  EXPECT_TRUE(lx::ReadElfImage(program.Elf(), image, error)) << error;
  std::vector<uint8_t> exe = lx::WriteLxFile(image, "TOLVANE");
  lxload::Module module;
  EXPECT_TRUE(lxload::ReadLxModule(exe, module, error)) << error;
  return module;
}

// A fixup as the test states it: the page (from 1), the field's offset on it, and the
// target: an object (from 1) and offset, or DOSCALLS and an ordinal.
struct Expected {
  uint32_t page;
  int32_t source_offset;
  uint8_t source;
  bool import;
  uint32_t target, offset;
};

bool operator==(const Expected& e, const Expected& f) {
  return e.page == f.page && e.source_offset == f.source_offset && e.source == f.source &&
         e.import == f.import && e.target == f.target && e.offset == f.offset;
}

std::ostream& operator<<(std::ostream& out, const Expected& e) {
  return out << "{page " << e.page << " at " << e.source_offset << " type " << int{e.source}
             << (e.import ? " import " : " object ") << e.target << ":" << e.offset << "}";
}

std::vector<Expected> FixupsOf(const lxload::Module& module) {
  std::vector<Expected> found;
  for (uint32_t page = 0; page < module.fixups.size(); ++page) {
    for (const lxload::Fixup& f : module.fixups[page]) {
      // Expected has no place for an additive value, so it is checked here.
      EXPECT_EQ(f.additive, 0u);
      found.push_back({page + 1, f.source_offset, f.source, f.import, f.target, f.offset});
    }
  }
  return found;
}

TEST(LxWriter, ObjectsEntryAndStack) {
  Program program;
  program.code[0] = 0xC3;
  program.data[3] = 0x5A;
  lxload::Module module = WrittenAndRead(program);
  EXPECT_EQ(module.name, "TOLVANE");
  EXPECT_EQ(module.import_modules, std::vector<std::string>{"DOSCALLS"});
  ASSERT_EQ(module.objects.size(), 3u);
  // In the flags 2000h marks a 32-bit object, 1 is read, 2 write and 4 execute, so 2005h is the
  // code and 2003h data and stack. The data is 48 bytes in memory but has one page, of its 16 file
  // bytes; the stack has none.
  struct {
    uint32_t base, size, flags;
    size_t pages;
  } expected[] = {{kCode, 64, 0x2005, 1}, {kData, 16 + 32, 0x2003, 1}, {kStack, 8192, 0x2003, 0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(module.objects[i].base, expected[i].base) << i;
    EXPECT_EQ(module.objects[i].size, expected[i].size) << i;
    EXPECT_EQ(module.objects[i].flags, expected[i].flags) << i;
    EXPECT_EQ(module.objects[i].pages.size(), expected[i].pages) << i;
  }
  EXPECT_EQ(module.objects[0].pages[0].size, 64u);
  EXPECT_EQ(module.objects[1].pages[0].size, 16u);
  // The entry kCode + 4 becomes object 1, offset 4. The stack pointer starts at the end of object
  // 3, as the stack grows down.
  EXPECT_EQ((std::vector<uint32_t>{module.entry_object, module.entry_offset, module.stack_object,
                                   module.stack_offset}),
            (std::vector<uint32_t>{1, 4, 3, 8192}));
}

TEST(LxWriter, AFixupForEveryAddressAndCall) {
  Program program;
  // Enlarged before any field is written into it. At 4096 bytes a page the code takes three pages,
  // so the data begins on page 4.
  program.code.resize(2 * lx::kPageSize + 16, 0x90);
  // An undefined symbol has the value 0, so the call below holds 0 - 4 less the field's address,
  // the 4 because the processor counts from the end of the field.
  uint32_t write = program.Symbol("DosWrite", kUndefined);
  uint32_t open = program.Symbol("DosOpen", kUndefined);
  uint32_t fixed = program.Symbol("Fixed", kAbsolute, 0x1234);
  uint32_t table = program.Symbol("Table", kInData, kData + 8);
  // An address in the data: internal, to object 2.
  program.Field(kCode + 0x10, kData + 4, R_386_32, kDataSymbol);
  // A call to DOSCALLS and the address of another, kept in the data.
  program.Field(kCode + 0x21, 0u - 4 - (kCode + 0x21), R_386_PC32, write);
  program.Field(kData + 8, 0, R_386_32, open);
  // A call within the code needs nothing wherever the code lies; a distance to the data does.
  program.Field(kCode + 0x30, 0x40 - 0x34, R_386_PC32, kTextSymbol);
  // The field ends at 44h, and 20008h - 10044h = FFC4h is the distance from there to Table. It
  // changes if the two objects are moved apart, so a self-relative fixup to object 2, offset 8,
  // must be there.
  program.Field(kCode + 0x40, kData + 8 - (kCode + 0x44), R_386_PC32, table);
  // A fixed address needs nothing.
  program.Field(kCode + 0x50, 0x1234, R_386_32, fixed);
  // A field across a page boundary has a record on both pages; past 64 KB the target
  // offset is one of 32 bits.
  program.Field(kCode + lx::kPageSize - 2, kCode + 0x100, R_386_32, kTextSymbol);
  program.Field(kCode + 2 * lx::kPageSize, kData + 0x12345, R_386_32, kDataSymbol);

  lxload::Module module = WrittenAndRead(program);
  // Eight fields give seven records: the call within the code and the fixed address have none, and
  // the field across the boundary has two, at 4094 on page 1 and at 4094 - 4096 = -2 on page 2.
  // The comparison minds the order, and on page 1 the import at 21h comes before the internal one
  // at 10h, so the list is not in address order.
  std::vector<Expected> expected = {
      {1, 0x21, lxload::kSourceSelfRelative32, true, 1, 282},
      {1, 0x10, lxload::kSourceOffset32, false, 2, 4},
      {1, 0x40, lxload::kSourceSelfRelative32, false, 2, 8},
      {1, 4094, lxload::kSourceOffset32, false, 1, 0x100},
      {2, -2, lxload::kSourceOffset32, false, 1, 0x100},
      {3, 0, lxload::kSourceOffset32, false, 2, 0x12345},
      {4, 8, lxload::kSourceOffset32, true, 1, 273},
  };
  EXPECT_EQ(FixupsOf(module), expected);
}

// Every case starts from a fresh Program, spoils it in one way and expects ReadElfImage to fail
// with an error that contains the given words, so a refusal for another reason does not pass.
TEST(LxWriter, RefusesWhatItCannotRepresent) {
  struct Case {
    const char* what;
    void (*make)(Program&);
    const char* error;
  } cases[] = {
      {"a 16-bit address", [](Program& p) { p.Field(kCode + 8, kData, R_386_16, kDataSymbol); },
       "relocation type 20"},
      {"a GOT reference", [](Program& p) { p.Field(kCode + 8, 0, R_386_GOT32, kDataSymbol); },
       "relocation type 3"},
      {"an undefined symbol",
       [](Program& p) {
         p.Field(kCode + 8, 0u - 4 - (kCode + 8), R_386_PC32, p.Symbol("memmove", kUndefined));
       },
       "undefined symbol memmove"},
      {"a DOSCALLS function beyond the nine",
       [](Program& p) {
         p.Field(kCode + 8, 0u - 4 - (kCode + 8), R_386_PC32, p.Symbol("DosBeep", kUndefined));
       },
       "undefined symbol DosBeep"},
      {"an import with an added distance",
       [](Program& p) { p.Field(kData, 4, R_386_32, p.Symbol("DosRead", kUndefined)); },
       "added distance: DosRead"},
      {"a call to a fixed address",
       [](Program& p) { p.Field(kCode + 8, 0, R_386_PC32, p.Symbol("Rom", kAbsolute, 0xF000)); },
       "fixed address Rom"},
      {"a field beyond the file's bytes of its segment",
       [](Program& p) {
         // Pushed directly, because Field would write past the 16 bytes of `data`. Offset 20 lies
         // in the zeroed part, which has memory but no bytes in the file to patch.
         p.relocations.push_back({kData + 20, R_386_32, kDataSymbol});
       },
       "outside the bytes"},
      {"relocations with addends", [](Program& p) { p.rela = true; }, "RELA"},
      {"a symbol beyond the symbol table",
       [](Program& p) {
         p.relocations.push_back({kCode + 8, R_386_32, 99});
       },
       "outside its symbol table"},
      // The index of the first symbol past the table's end (the null symbol, .text and
      // .data, then the named ones): the bound is off by one if this one is read.
      {"a symbol just past the symbol table",
       [](Program& p) {
         uint32_t table_size = kFirstNamed + static_cast<uint32_t>(p.symbols.size());
         p.relocations.push_back({kCode + 8, R_386_32, table_size});
       },
       "outside its symbol table"},
      {"an entry point outside every segment", [](Program& p) { p.entry = 0x50000; },
       "entry point"},
  };
  for (const Case& c : cases) {
    Program program;
    c.make(program);
    lx::Image image;
    std::string error;
    EXPECT_FALSE(lx::ReadElfImage(program.Elf(), image, error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
}

TEST(LxWriter, RefusesWhatIsNoI386Executable) {
  std::vector<uint8_t> elf = Program().Elf();
  // One byte is changed at a time. The type and the machine are two-byte fields whose high byte is
  // already 0, so the low one is enough.
  for (auto [offset, value] : {std::pair<size_t, uint8_t>{EI_CLASS, ELFCLASS64},
                               {offsetof(Elf32_Ehdr, e_type), ET_REL},
                               {offsetof(Elf32_Ehdr, e_machine), EM_ARM},
                               {0, 'X'}}) {
    std::vector<uint8_t> changed = elf;
    changed[offset] = value;
    lx::Image image;
    std::string error;
    EXPECT_FALSE(lx::ReadElfImage(changed, image, error)) << offset;
  }
  lx::Image image;
  std::string error;
  // 40 bytes end inside the 52-byte ELF header.
  EXPECT_FALSE(lx::ReadElfImage(std::vector<uint8_t>(elf.begin(), elf.begin() + 40), image, error));
}

}  // namespace
