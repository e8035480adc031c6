#include "tags/tag_reader.h"

void StartTags(TagReader& r, TagFormat format, uint64_t file_size) {
  r.format = format;
  switch (format) {
    case TagFormat::kFlac:
      return StartFlac(r.flac, file_size);
    case TagFormat::kOgg:
      return StartOgg(r.ogg, file_size);
    case TagFormat::kMp4:
      return StartMp4(r.mp4, file_size);
    case TagFormat::kMp3:
      return StartId3v2(r.id3v2, file_size);
    case TagFormat::kNone:
      break;
  }
  StartId3v2(r.id3v2, 0);
}

bool NextTagRead(const TagReader& r, uint64_t& offset, size_t& count) {
  switch (r.format) {
    case TagFormat::kFlac:
      return NextFlacRead(r.flac, offset, count);
    case TagFormat::kOgg:
      return NextOggRead(r.ogg, offset, count);
    case TagFormat::kMp4:
      return NextMp4Read(r.mp4, offset, count);
    default:
      return NextId3v2Read(r.id3v2, offset, count);
  }
}

void TakeTagBytes(TagReader& r, uint64_t offset, const uint8_t* bytes, size_t got) {
  switch (r.format) {
    case TagFormat::kFlac:
      return TakeFlacBytes(r.flac, offset, bytes, got);
    case TagFormat::kOgg:
      return TakeOggBytes(r.ogg, offset, bytes, got);
    case TagFormat::kMp4:
      return TakeMp4Bytes(r.mp4, offset, bytes, got);
    default:
      return TakeId3v2Bytes(r.id3v2, offset, bytes, got);
  }
}

const TagText& FoundField(const TagReader& r, TagField field) {
  switch (r.format) {
    case TagFormat::kFlac:
      return r.flac.comment.fields[field];
    case TagFormat::kOgg:
      return r.ogg.comment.fields[field];
    case TagFormat::kMp4:
      return r.mp4.fields[field];
    default:
      return r.id3v2.fields[field];
  }
}

bool TagsGaveUp(const TagReader& r) {
  switch (r.format) {
    case TagFormat::kFlac:
      return r.flac.gave_up;
    case TagFormat::kOgg:
      return r.ogg.gave_up;
    case TagFormat::kMp4:
      return r.mp4.gave_up;
    default:
      return r.id3v2.gave_up;
  }
}

bool TagsDone(const TagReader& r) {
  uint64_t offset;
  size_t count;
  return !NextTagRead(r, offset, count);
}
