#include "elf_reader.h"

#include <elf.h>
#include <string.h>

#include <algorithm>

#include "doscalls.h"

namespace lx {
namespace {

// The parts of the file the reader works from, each checked to lie inside it.
class ElfFile {
 public:
  explicit ElfFile(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  bool Has(uint64_t offset, uint64_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }
  template <typename T>
  bool Read(uint64_t offset, T& value) const {
    if (!Has(offset, sizeof value)) return false;
    memcpy(&value, bytes_.data() + offset, sizeof value);
    return true;
  }
  // A NUL-ended string at `offset`, or null when it runs past the file.
  const char* String(uint64_t offset) const {
    if (!Has(offset, 1)) return nullptr;
    const void* end = memchr(bytes_.data() + offset, 0, bytes_.size() - offset);
    return end == nullptr ? nullptr : reinterpret_cast<const char*>(bytes_.data() + offset);
  }
  const uint8_t* At(uint64_t offset) const { return bytes_.data() + offset; }

 private:
  const std::vector<uint8_t>& bytes_;
};

struct Reader {
  const ElfFile& file;
  Image& image;
  std::string& error;
  Elf32_Ehdr header;
  std::vector<Elf32_Shdr> sections;

  bool Fail(const std::string& why) {
    error = why;
    return false;
  }

  const char* SectionName(const Elf32_Shdr& section) {
    if (header.e_shstrndx >= sections.size()) return nullptr;
    return file.String(uint64_t{sections[header.e_shstrndx].sh_offset} + section.sh_name);
  }

  // The object that holds [address, address + size), or -1.
  int ObjectAt(uint32_t address, uint32_t size) const {
    for (size_t i = 0; i < image.objects.size(); ++i) {
      const Object& object = image.objects[i];
      if (address >= object.base && size <= object.size &&
          address - object.base <= object.size - size)
        return static_cast<int>(i);
    }
    return -1;
  }

  bool ReadHeader() {
    if (!file.Read(0, header) || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
      return Fail("not an ELF file");
    if (header.e_ident[EI_CLASS] != ELFCLASS32 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_machine != EM_386 || header.e_type != ET_EXEC)
      return Fail("not a 32-bit i386 ELF executable");
    return true;
  }

  bool ReadSegments() {
    for (uint32_t i = 0; i < header.e_phnum; ++i) {
      Elf32_Phdr segment;
      if (!file.Read(uint64_t{header.e_phoff} + uint64_t{i} * header.e_phentsize, segment))
        return Fail("program header past the end of the file");
      if (segment.p_type != PT_LOAD) continue;
      if (segment.p_vaddr % kPageSize != 0) return Fail("a segment that does not start a page");
      if (segment.p_filesz > segment.p_memsz || !file.Has(segment.p_offset, segment.p_filesz))
        return Fail("a segment whose bytes lie outside the file");
      Object object{segment.p_vaddr, segment.p_memsz, kBigDefault, {}};
      if (segment.p_flags & PF_R) object.flags |= kReadable;
      if (segment.p_flags & PF_W) object.flags |= kWritable;
      if (segment.p_flags & PF_X) object.flags |= kExecutable;
      const uint8_t* bytes = file.At(segment.p_offset);
      object.bytes.assign(bytes, bytes + segment.p_filesz);
      image.objects.push_back(object);
    }
    if (image.objects.empty()) return Fail("no loadable segment");
    // The fixup records name an object in one byte.
    if (image.objects.size() > 255) return Fail("more than 255 loadable segments");
    return true;
  }

  bool ReadSections() {
    sections.resize(header.e_shnum);
    for (uint32_t i = 0; i < header.e_shnum; ++i) {
      if (!file.Read(uint64_t{header.e_shoff} + uint64_t{i} * header.e_shentsize, sections[i]))
        return Fail("section header past the end of the file");
    }
    return true;
  }

  bool FindEntryAndStack() {
    int entry = ObjectAt(header.e_entry, 1);
    if (entry < 0) return Fail("the entry point lies in no segment");
    image.entry_object = static_cast<uint32_t>(entry);
    image.entry_offset = header.e_entry - image.objects[entry].base;
    for (const Elf32_Shdr& section : sections) {
      const char* name = SectionName(section);
      if (name == nullptr || strcmp(name, ".stack") != 0) continue;
      int stack = ObjectAt(section.sh_addr, section.sh_size);
      if (stack < 0 || section.sh_size == 0) return Fail("the stack lies in no segment");
      image.stack_object = static_cast<uint32_t>(stack);
      image.stack_offset = section.sh_addr + section.sh_size - image.objects[stack].base;
      return true;
    }
    return Fail("no .stack section");
  }

  // The fixup an import needs: the field must hold the bare address of the function (0
  // for an address, the distance from the field's end to 0 for a call), for an LX import
  // carries no distance of its own here.
  bool AddImport(Fixup fixup, const char* name, uint32_t value, uint32_t place, uint32_t type) {
    const DosCall* call = FindDosCall(name);
    if (call == nullptr) return Fail(std::string("undefined symbol ") + name);
    uint32_t bare = type == R_386_32 ? 0 : 0u - 4 - place;
    if (value != bare) return Fail(std::string("an import with an added distance: ") + name);
    fixup.import = true;
    fixup.ordinal = call->ordinal;
    image.fixups.push_back(fixup);
    return true;
  }

  bool AddRelocation(const Elf32_Rel& relocation, const Elf32_Shdr& symbols) {
    uint32_t type = ELF32_R_TYPE(relocation.r_info);
    if (type != R_386_32 && type != R_386_PC32)
      return Fail("relocation type " + std::to_string(type) + " cannot be represented");
    int source = ObjectAt(relocation.r_offset, 4);
    if (source < 0 ||
        relocation.r_offset - image.objects[source].base + 4 > image.objects[source].bytes.size())
      return Fail("a relocated field outside the bytes of every segment");
    const Object& object = image.objects[source];
    uint32_t offset = relocation.r_offset - object.base;
    uint32_t value;
    memcpy(&value, object.bytes.data() + offset, sizeof value);

    Elf32_Sym symbol;
    uint64_t symbol_offset = uint64_t{ELF32_R_SYM(relocation.r_info)} * sizeof symbol;
    if (symbols.sh_type != SHT_SYMTAB || symbol_offset + sizeof symbol > symbols.sh_size ||
        !file.Read(symbols.sh_offset + symbol_offset, symbol) || symbols.sh_link >= sections.size())
      return Fail("a relocation's symbol lies outside its symbol table");
    const char* name = file.String(uint64_t{sections[symbols.sh_link].sh_offset} + symbol.st_name);
    if (name == nullptr) return Fail("a symbol name lies outside the file");

    Fixup fixup{static_cast<uint32_t>(source),
                offset,
                type == R_386_32 ? FixupSize::kOffset32 : FixupSize::kSelfRelative32,
                false,
                0,
                0,
                0};
    if (symbol.st_shndx == SHN_UNDEF)
      return AddImport(fixup, name, value, relocation.r_offset, type);
    if (symbol.st_shndx == SHN_ABS) {
      // An address fixed whatever the placement; but a distance to it is not.
      if (type == R_386_32) return true;
      return Fail(std::string("a call to the fixed address ") + name);
    }
    if (symbol.st_shndx >= sections.size())
      return Fail(std::string("symbol in no section: ") + name);
    int target = ObjectAt(sections[symbol.st_shndx].sh_addr, 0);
    if (target < 0) return Fail(std::string("symbol outside every segment: ") + name);
    uint32_t address = type == R_386_32 ? value : value + relocation.r_offset + 4;
    // A distance within one object holds wherever that object is loaded.
    if (type == R_386_PC32 && target == source) return true;
    fixup.target_object = static_cast<uint32_t>(target);
    fixup.target_offset = address - image.objects[target].base;
    image.fixups.push_back(fixup);
    return true;
  }

  bool ReadRelocations() {
    for (const Elf32_Shdr& section : sections) {
      if (section.sh_type == SHT_RELA) return Fail("relocations with addends (RELA)");
      if (section.sh_type != SHT_REL) continue;
      if (section.sh_info >= sections.size() || section.sh_link >= sections.size())
        return Fail("a relocation section without its section or symbols");
      if ((sections[section.sh_info].sh_flags & SHF_ALLOC) == 0) continue;  // not loaded
      const Elf32_Shdr& symbols = sections[section.sh_link];
      for (uint32_t at = 0; at + sizeof(Elf32_Rel) <= section.sh_size; at += sizeof(Elf32_Rel)) {
        Elf32_Rel relocation;
        if (!file.Read(uint64_t{section.sh_offset} + at, relocation))
          return Fail("relocations past the end of the file");
        if (!AddRelocation(relocation, symbols)) return false;
      }
    }
    return true;
  }
};

bool InFieldOrder(const Fixup& a, const Fixup& b) {
  return a.object != b.object ? a.object < b.object : a.offset < b.offset;
}

}  // namespace

bool ReadElfImage(const std::vector<uint8_t>& bytes, Image& image, std::string& error) {
  image = Image{};
  ElfFile file(bytes);
  Reader reader{file, image, error, {}, {}};
  if (!reader.ReadHeader() || !reader.ReadSegments() || !reader.ReadSections() ||
      !reader.FindEntryAndStack() || !reader.ReadRelocations())
    return false;
  std::stable_sort(image.fixups.begin(), image.fixups.end(), InFieldOrder);
  return true;
}

}  // namespace lx
