#include "lx_writer.h"

#include <string.h>

#include <algorithm>

#include "dos_stub.h"
#include "doscalls.h"

namespace lx {
namespace {

constexpr uint32_t kHeaderSize = 0xC4;
constexpr uint32_t kObjectEntrySize = 24;
constexpr uint32_t kPageEntrySize = 8;
// Pages start on 512-byte boundaries of the file, as OS/2's own linker places them.
constexpr uint32_t kPageShift = 9;

constexpr uint16_t kCpu386 = 2;
constexpr uint16_t kOs2 = 1;
// A program (module type 0) for a text window or a full screen: "compatible with the
// Presentation Manager's windowing".
constexpr uint32_t kWindowCompatible = 0x0200;

// Fixup record bytes.
constexpr uint8_t kSource32BitOffset = 0x07;
constexpr uint8_t kSource32BitSelfRelative = 0x08;
constexpr uint8_t kTargetInternal = 0x00;
constexpr uint8_t kTargetImportByOrdinal = 0x01;
constexpr uint8_t kTarget32BitOffset = 0x10;

class Bytes {
 public:
  void Put8(uint32_t value) { bytes_.push_back(static_cast<uint8_t>(value)); }
  void Put16(uint32_t value) {
    Put8(value);
    Put8(value >> 8);
  }
  void Put32(uint32_t value) {
    Put16(value);
    Put16(value >> 16);
  }
  void PutName(const char* name) {
    Put8(static_cast<uint32_t>(strlen(name)));
    for (const char* c = name; *c != 0; ++c) Put8(static_cast<uint8_t>(*c));
  }
  void Append(const std::vector<uint8_t>& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
  }
  void PadTo(uint32_t alignment) {
    while (Size() % alignment != 0) Put8(0);
  }
  void Patch32(uint32_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
  std::vector<uint8_t>& Take() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

uint32_t PagesOf(const Object& object) {
  return static_cast<uint32_t>((object.bytes.size() + kPageSize - 1) / kPageSize);
}

// One fixup record, its field at `source_offset` from the start of its page (negative for
// the part of a field that began on the page before).
void PutRecord(Bytes& out, const Fixup& fixup, int32_t source_offset) {
  out.Put8(fixup.size == FixupSize::kOffset32 ? kSource32BitOffset : kSource32BitSelfRelative);
  if (fixup.import) {
    out.Put8(kTargetImportByOrdinal);
    out.Put16(static_cast<uint32_t>(source_offset));
    out.Put8(1);  // DOSCALLS, the first and only module of the import module name table
    out.Put16(fixup.ordinal);
    return;
  }
  bool wide = fixup.target_offset > 0xFFFF;
  out.Put8(kTargetInternal | (wide ? kTarget32BitOffset : 0));
  out.Put16(static_cast<uint32_t>(source_offset));
  out.Put8(fixup.target_object + 1);
  if (wide) {
    out.Put32(fixup.target_offset);
  } else {
    out.Put16(fixup.target_offset);
  }
}

// The records of one page: those of the fields that begin or end on it, the imports
// first, so that a loader that placed every object at its base may stop at the first
// internal one.
void PutPageRecords(Bytes& out, const Image& image, uint32_t object, uint32_t page) {
  int64_t page_start = int64_t{page} * kPageSize;
  for (bool imports : {true, false}) {
    for (const Fixup& fixup : image.fixups) {
      if (fixup.object != object || fixup.import != imports) continue;
      int64_t offset = int64_t{fixup.offset} - page_start;
      if (offset > -4 && offset < int64_t{kPageSize})
        PutRecord(out, fixup, static_cast<int32_t>(offset));
    }
  }
}

}  // namespace

std::vector<uint8_t> WriteLxFile(const Image& image, const char* module_name) {
  Bytes out;
  std::vector<uint8_t> stub = DosStub();
  uint32_t lx = static_cast<uint32_t>(stub.size());
  PointStubAt(stub, lx);
  out.Append(stub);
  out.Append(std::vector<uint8_t>(kHeaderSize, 0));
  auto relative = [&] { return out.Size() - lx; };

  uint32_t object_table = relative();
  uint32_t pages = 0;
  for (const Object& object : image.objects) {
    out.Put32(object.size);
    out.Put32(object.base);
    out.Put32(object.flags);
    out.Put32(pages + 1);  // its first entry in the object page table
    out.Put32(PagesOf(object));
    out.Put32(0);
    pages += PagesOf(object);
  }

  // The page data offsets are patched in once the pages' place is known.
  uint32_t page_table = relative();
  for (const Object& object : image.objects) {
    for (uint32_t page = 0; page < PagesOf(object); ++page) {
      out.Put32(0);
      out.Put16(static_cast<uint32_t>(
          std::min<size_t>(kPageSize, object.bytes.size() - size_t{page} * kPageSize)));
      out.Put16(0);  // a page as it is in the file
    }
  }

  uint32_t resident_names = relative();
  out.PutName(module_name);
  out.Put16(0);  // the module name's ordinal
  out.Put8(0);   // end of the table
  uint32_t entry_table = relative();
  out.Put8(0);  // no exported entries
  uint32_t loader_end = relative();

  // The fixup page table is patched in as the records are written.
  uint32_t fixup_pages = relative();
  for (uint32_t i = 0; i <= pages; ++i) out.Put32(0);
  uint32_t fixup_records = relative();
  uint32_t page_number = 0;
  for (uint32_t object = 0; object < image.objects.size(); ++object) {
    for (uint32_t page = 0; page < PagesOf(image.objects[object]); ++page) {
      out.Patch32(lx + fixup_pages + 4 * page_number++, relative() - fixup_records);
      PutPageRecords(out, image, object, page);
    }
  }
  out.Patch32(lx + fixup_pages + 4 * pages, relative() - fixup_records);
  uint32_t import_modules = relative();
  out.PutName(kDosCallsModule);
  uint32_t import_procedures = relative();
  out.Put8(0);  // no import by name: one empty entry
  uint32_t fixup_end = relative();

  out.PadTo(1u << kPageShift);
  uint32_t data_pages = out.Size();
  page_number = 0;
  for (const Object& object : image.objects) {
    for (uint32_t page = 0; page < PagesOf(object); ++page) {
      out.PadTo(1u << kPageShift);
      out.Patch32(lx + page_table + kPageEntrySize * page_number++,
                  (out.Size() - data_pages) >> kPageShift);
      size_t start = size_t{page} * kPageSize;
      size_t end = std::min<size_t>(start + kPageSize, object.bytes.size());
      out.Append(std::vector<uint8_t>(object.bytes.begin() + start, object.bytes.begin() + end));
    }
  }

  Bytes header;
  header.Put8('L');
  header.Put8('X');
  header.Put8(0);   // little-endian bytes
  header.Put8(0);   // and words
  header.Put32(0);  // format level
  header.Put16(kCpu386);
  header.Put16(kOs2);
  header.Put32(0);  // module version
  header.Put32(kWindowCompatible);
  header.Put32(pages);
  header.Put32(image.entry_object + 1);
  header.Put32(image.entry_offset);
  header.Put32(image.stack_object + 1);
  header.Put32(image.stack_offset);
  header.Put32(kPageSize);
  header.Put32(kPageShift);
  header.Put32(fixup_end - fixup_pages);
  header.Put32(0);  // no checksum
  header.Put32(loader_end - object_table);
  header.Put32(0);
  header.Put32(object_table);
  header.Put32(static_cast<uint32_t>(image.objects.size()));
  header.Put32(page_table);
  header.Put32(0);               // no iterated pages
  header.Put32(resident_names);  // the resource table: empty
  header.Put32(0);
  header.Put32(resident_names);
  header.Put32(entry_table);
  header.Put32(0);  // no module directives
  header.Put32(0);
  header.Put32(fixup_pages);
  header.Put32(fixup_records);
  header.Put32(import_modules);
  header.Put32(1);
  header.Put32(import_procedures);
  header.Put32(0);  // no per-page checksums
  header.Put32(data_pages);
  header.Put32(0);  // no preload pages
  header.Put32(0);  // no non-resident name table
  header.Put32(0);
  header.Put32(0);
  header.Put32(0);  // no automatic data object
  header.Put32(0);  // no debug information
  header.Put32(0);
  header.Put32(0);  // instance pages
  header.Put32(0);
  header.Put32(0);  // heap
  header.Put32(image.objects[image.stack_object].size);
  std::vector<uint8_t>& bytes = out.Take();
  memcpy(bytes.data() + lx, header.Take().data(), header.Size());
  return bytes;
}

}  // namespace lx
