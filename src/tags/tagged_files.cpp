#include "tags/tagged_files.h"

// Only ASCII letters matter: every set spells its letters with bytes from 80h up, and none
// of them is a capital of an ASCII letter.
bool HasNameEnding(Text name, const char* ending) {
  size_t size = 0;
  while (ending[size] != 0) ++size;
  if (name.size < size) return false;
  const char* last = name.data + name.size - size;
  for (size_t i = 0; i < size; ++i) {
    bool letter = ending[i] >= 'a' && ending[i] <= 'z';
    if ((letter ? last[i] | 0x20 : last[i]) != ending[i]) return false;
  }
  return true;
}

bool IsMp3Name(Text name) {
  return HasNameEnding(name, "mp3");
}

TagFormat TagFormatOfName(Text name) {
  static const struct {
    const char* ending;
    TagFormat format;
  } kEndings[] = {{".flac", TagFormat::kFlac}, {".ogg", TagFormat::kOgg}, {".oga", TagFormat::kOgg},
                  {".opus", TagFormat::kOgg},  {".m4a", TagFormat::kMp4}, {".m4b", TagFormat::kMp4},
                  {".mp4", TagFormat::kMp4}};
  if (IsMp3Name(name)) return TagFormat::kMp3;
  for (const auto& ending : kEndings) {
    if (HasNameEnding(name, ending.ending)) return ending.format;
  }
  return TagFormat::kNone;
}
