// The fields of a file's annotation on Linux: its format's tags, decoded (tags/chosen_tags.h).
#include "sys/posix/console/losses.h"
#include "sys/posix/records/folder_record.h"
#include "sys/posix/walk/probe.h"
#include "sys/system.h"
#include "tags/chosen_tags.h"
#include "tags/tag_reader.h"

namespace sys {

namespace {

// The probe runs in the walk's thread alone, and the fields it hands over must outlast it.
TagReader Reader;
ChosenTags Chosen;
uint8_t Buffer[kTagReadSize];

const char kId3v2TooLarge[] = "Das ID3v2-Tag ist zu gro\u00df zum Lesen";
const char kTagsTooLarge[] = "Die Tags sind zu gro\u00df zum Lesen";

// Tags read only as far as the reader's bounds may hold more than they show.
void ReportGaveUp(const ProbeFile& file, TagFormat format) {
  ReportTagsNotRead(Text{file.path, file.path_size},
                    format == TagFormat::kMp3 ? kId3v2TooLarge : kTagsTooLarge);
}

void ReadTags(ProbeFile& file, FileSize size, TagFormat format) {
  StartTags(Reader, format, size);
  uint64_t offset = 0;
  size_t count = 0;
  while (NextTagRead(Reader, offset, count)) {
    size_t got = ReadProbeAt(file, offset, reinterpret_cast<char*>(Buffer), count);
    TakeTagBytes(Reader, offset, Buffer, got);
  }
  if (TagsGaveUp(Reader)) ReportGaveUp(file, format);
}

// The fields a worker read of the file's tags beside its trailer; false where it left the
// tags to the probe.
bool TakeReadAhead(const ProbeFile& file, TagFormat format) {
  const ReadAhead* read = file.read_ahead;
  if (read == nullptr || read->head == HeadState::kAsk) return false;
  if (read->gave_up) ReportGaveUp(file, format);
  // Held in the ID3v2 reader's fields, whatever the file's format: every one empty at first.
  StartTags(Reader, TagFormat::kMp3, 0);
  if (read->head != HeadState::kFields) return true;
  const char* at = file.listing->record->tag_texts + read->fields_at;
  for (int field = 0; field < kTagFieldCount; ++field) {
    TagText& text = Reader.id3v2.fields[field];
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

bool ReadTagFields(ProbeFile& file, FileSize size, TagFormat format, const char* trailer,
                   TagFields& fields) {
  if (!TakeReadAhead(file, format)) ReadTags(file, size, format);
  ChooseTags(Reader, trailer, Chosen);
  fields = TagFields{TextOfTag(Chosen.text[kArtistField]), TextOfTag(Chosen.text[kTitleField]),
                     TextOfTag(Chosen.text[kAlbumField]), true};
  return Chosen.any;
}

}  // namespace sys
