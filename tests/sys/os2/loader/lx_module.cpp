#include "lx_module.h"

#include <string.h>

namespace lxload {
namespace {

constexpr uint32_t kNewHeaderPointer = 0x3C;
constexpr uint32_t kHeaderSize = 0xC4;
constexpr uint32_t kModuleTypeMask = 0x00038000;  // 0: a program
constexpr uint32_t kNotLoadable = 0x00002000;
constexpr uint16_t kCpu386 = 2, kCpuPentium = 4;
constexpr uint16_t kOs2 = 1;
constexpr uint16_t kLegalPage = 0x0000, kZeroFilledPage = 0x0003;

// Fixup target flags.
constexpr uint8_t kTargetMask = 0x03;
constexpr uint8_t kInternal = 0x00, kImportByOrdinal = 0x01;
constexpr uint8_t kAdditive = 0x04;
constexpr uint8_t kReserved = 0x08;
constexpr uint8_t k32BitTarget = 0x10;
constexpr uint8_t k32BitAdditive = 0x20;
constexpr uint8_t k16BitObject = 0x40;
constexpr uint8_t k8BitOrdinal = 0x80;
constexpr uint8_t kSourceList = 0x20;
constexpr uint8_t kSourceAlias = 0x10;

// Reads little-endian values from the file, remembering whether any read ran past it.
class Cursor {
 public:
  Cursor(const std::vector<uint8_t>& file, uint64_t at) : file_(file), at_(at) {}
  uint32_t Get(int size) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
      if (at_ >= file_.size()) {
        overrun_ = true;
        return 0;
      }
      value |= uint32_t{file_[at_++]} << (8 * i);
    }
    return value;
  }
  uint32_t Get8() { return Get(1); }
  uint32_t Get16() { return Get(2); }
  uint32_t Get32() { return Get(4); }
  uint64_t at() const { return at_; }
  bool overrun() const { return overrun_; }

 private:
  const std::vector<uint8_t>& file_;
  uint64_t at_;
  bool overrun_ = false;
};

struct Reader {
  const std::vector<uint8_t>& file;
  Module& module;
  std::string& error;
  uint32_t lx = 0;  // where the LX header starts; most table offsets count from there

  bool Fail(const std::string& why) {
    error = why;
    return false;
  }
  uint32_t HeaderField(uint32_t offset) {
    Cursor cursor(file, uint64_t{lx} + offset);
    return cursor.Get32();
  }

  bool ReadHeader() {
    if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z') return Fail("no DOS stub");
    Cursor pointer(file, kNewHeaderPointer);
    lx = pointer.Get32();
    if (uint64_t{lx} + kHeaderSize > file.size()) return Fail("the LX header lies past the end");
    Cursor header(file, lx);
    if (header.Get8() != 'L' || header.Get8() != 'X') return Fail("no LX signature");
    if (header.Get8() != 0 || header.Get8() != 0) return Fail("not little-endian");
    if (header.Get32() != 0) return Fail("an unknown format level");
    uint32_t cpu = header.Get16();
    if (cpu < kCpu386 || cpu > kCpuPentium) return Fail("not for an 80386 or later");
    if (header.Get16() != kOs2) return Fail("not for OS/2");
    header.Get32();  // module version
    module.flags = header.Get32();
    if ((module.flags & kModuleTypeMask) != 0) return Fail("not a program");
    if (module.flags & kNotLoadable) return Fail("marked as not loadable");
    header.Get32();  // pages
    module.entry_object = header.Get32();
    module.entry_offset = header.Get32();
    module.stack_object = header.Get32();
    module.stack_offset = header.Get32();
    if (HeaderField(0x28) != kPageSize) return Fail("a page size other than 4096");
    return true;
  }

  bool ReadObjects() {
    uint32_t count = HeaderField(0x44);
    uint32_t shift = HeaderField(0x2C);
    uint64_t data_pages = HeaderField(0x80);
    if (count == 0 || shift > 31) return Fail("no objects, or a bad page shift");
    Cursor objects(file, uint64_t{lx} + HeaderField(0x40));
    for (uint32_t i = 0; i < count; ++i) {
      Object object;
      object.size = objects.Get32();
      object.base = objects.Get32();
      object.flags = objects.Get32();
      uint32_t first_page = objects.Get32();
      uint32_t pages = objects.Get32();
      objects.Get32();
      if (objects.overrun()) return Fail("the object table lies past the end");
      if (uint64_t{pages} * kPageSize > uint64_t{object.size} + kPageSize - 1)
        return Fail("an object with more pages than room");
      for (uint32_t page = 0; page < pages; ++page) {
        uint32_t number = first_page + page;
        Cursor entry(file, uint64_t{lx} + HeaderField(0x48) + (uint64_t{number} - 1) * 8);
        uint64_t offset = data_pages + (uint64_t{entry.Get32()} << shift);
        uint32_t size = entry.Get16();
        uint32_t flags = entry.Get16();
        if (entry.overrun() || number == 0) return Fail("the object page table lies past the end");
        if (flags == kZeroFilledPage)
          size = 0;
        else if (flags != kLegalPage)
          return Fail("a page that is neither in the file nor zeroed");
        if (size > kPageSize || offset + size > file.size())
          return Fail("a page whose bytes lie past the end");
        object.pages.push_back(Page{static_cast<uint32_t>(offset), size});
        object.page_numbers.push_back(number);
      }
      module.objects.push_back(object);
    }
    if (module.entry_object == 0 || module.entry_object > count || module.stack_object == 0 ||
        module.stack_object > count)
      return Fail("the entry point or the stack lies in no object");
    return true;
  }

  bool ReadNames() {
    Cursor resident(file, uint64_t{lx} + HeaderField(0x58));
    uint32_t length = resident.Get8();
    for (uint32_t i = 0; i < length; ++i) module.name += static_cast<char>(resident.Get8());
    Cursor imports(file, uint64_t{lx} + HeaderField(0x70));
    for (uint32_t count = HeaderField(0x74); count > 0; --count) {
      std::string name;
      for (uint32_t i = imports.Get8(); i > 0; --i) name += static_cast<char>(imports.Get8());
      module.import_modules.push_back(name);
    }
    if (resident.overrun() || imports.overrun()) return Fail("a name table lies past the end");
    return true;
  }

  bool ReadRecord(Cursor& records, std::vector<Fixup>& page) {
    uint8_t source = static_cast<uint8_t>(records.Get8());
    uint8_t flags = static_cast<uint8_t>(records.Get8());
    if (source & (kSourceList | kSourceAlias)) return Fail("a fixup with a source list or alias");
    if (flags & kReserved) return Fail("a fixup with a reserved flag");
    source &= 0x0F;
    if (source != kSourceOffset32 && source != kSourceSelfRelative32)
      return Fail("a fixup of a size other than 32 bits");
    Fixup fixup{source, static_cast<int16_t>(records.Get16()), false, 0, 0, 0};
    fixup.target = records.Get((flags & k16BitObject) ? 2 : 1);
    switch (flags & kTargetMask) {
      case kInternal:
        fixup.offset = records.Get((flags & k32BitTarget) ? 4 : 2);
        break;
      case kImportByOrdinal:
        fixup.import = true;
        fixup.offset = records.Get((flags & k8BitOrdinal) ? 1 : (flags & k32BitTarget) ? 4 : 2);
        break;
      default:
        return Fail("an import by name or a fixup through the entry table");
    }
    if (flags & kAdditive) fixup.additive = records.Get((flags & k32BitAdditive) ? 4 : 2);
    page.push_back(fixup);
    return true;
  }

  bool ReadFixups() {
    uint32_t pages = HeaderField(0x14);
    uint64_t page_table = uint64_t{lx} + HeaderField(0x68);
    uint64_t records = uint64_t{lx} + HeaderField(0x6C);
    module.fixups.resize(pages);
    for (uint32_t page = 0; page < pages; ++page) {
      Cursor table(file, page_table + uint64_t{page} * 4);
      uint32_t start = table.Get32();
      uint32_t end = table.Get32();
      if (table.overrun() || end < start) return Fail("the fixup page table lies past the end");
      Cursor cursor(file, records + start);
      while (cursor.at() < records + end) {
        if (!ReadRecord(cursor, module.fixups[page])) return false;
        if (cursor.overrun()) return Fail("a fixup record lies past the end");
      }
      if (cursor.at() != records + end) return Fail("a fixup record runs into the next page's");
    }
    for (const Object& object : module.objects) {
      for (uint32_t number : object.page_numbers) {
        if (number > pages) return Fail("a page beyond the module's page count");
      }
    }
    return true;
  }
};

}  // namespace

bool ReadLxModule(const std::vector<uint8_t>& file, Module& module, std::string& error) {
  module = Module{};
  Reader reader{file, module, error};
  return reader.ReadHeader() && reader.ReadObjects() && reader.ReadNames() && reader.ReadFixups();
}

}  // namespace lxload
