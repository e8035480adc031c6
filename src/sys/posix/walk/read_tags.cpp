// The fields of an MP3 file's annotation on Linux: both tags, decoded (tags/chosen_tags.h).
#include "sys/posix/console/losses.h"
#include "sys/posix/records/folder_record.h"
#include "sys/posix/walk/probe.h"
#include "sys/system.h"
#include "tags/chosen_tags.h"

namespace sys {

namespace {

// The probe runs in the walk's thread alone, and the fields it hands over must outlast it.
Id3v2Reader Reader;
ChosenTags Chosen;
uint8_t Buffer[kId3v2ReadSize];

const char kTagTooLarge[] = "Das ID3v2-Tag ist zu gro\u00df zum Lesen";

void ReadId3v2(ProbeFile& file, FileSize size) {
  StartId3v2(Reader, size);
  uint64_t offset = 0;
  size_t count = 0;
  while (NextId3v2Read(Reader, offset, count)) {
    size_t got = ReadProbeAt(file, offset, reinterpret_cast<char*>(Buffer), count);
    TakeId3v2Bytes(Reader, offset, Buffer, got);
  }
  // A tag read only as far as the reader's bounds may hold more than it shows.
  if (Reader.gave_up) ReportTagsNotRead(Text{file.path, file.path_size}, kTagTooLarge);
}

// The fields a worker read from the file's head beside its trailer; false where it left the
// head to the probe.
bool TakeReadAhead(const ProbeFile& file) {
  const TrailerAhead* read = file.trailer;
  if (read == nullptr || read->head == HeadState::kAsk) return false;
  StartId3v2(Reader, 0);  // no tag: every field empty
  if (read->head != HeadState::kFields) return true;
  const char* at = file.listing->record->tag_texts + read->fields_at;
  for (int field = 0; field < kId3v2FieldCount; ++field) {
    TagText& text = Reader.fields[field];
    text.size = read->field_size[field];
    CopyBytes(text.bytes, at, text.size);
    at += text.size;
  }
  return true;
}

Text TextOfTag(const TagText& text) {
  return Text{text.bytes, text.size};
}

}  // namespace

bool ReadTagFields(ProbeFile& file, FileSize size, const char* trailer, TagFields& fields) {
  if (!TakeReadAhead(file)) ReadId3v2(file, size);
  ChooseTags(Reader, trailer, Chosen);
  fields = TagFields{TextOfTag(Chosen.text[kId3v2Artist]), TextOfTag(Chosen.text[kId3v2Title]),
                     TextOfTag(Chosen.text[kId3v2Album]), true};
  return Chosen.any;
}

}  // namespace sys
