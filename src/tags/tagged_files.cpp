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

// Asked of every name the walk lists: its last byte picks the one or two endings to compare,
// and most names end in none of them.
TagFormat TagFormatOfName(Text name) {
  if (name.size == 0) return TagFormat::kNone;
  switch (name.data[name.size - 1] | 0x20) {
    case '3':
      return IsMp3Name(name) ? TagFormat::kMp3 : TagFormat::kNone;
    case '4':
      return HasNameEnding(name, ".mp4") ? TagFormat::kMp4 : TagFormat::kNone;
    case 'a':
      if (HasNameEnding(name, ".m4a")) return TagFormat::kMp4;
      return HasNameEnding(name, ".oga") ? TagFormat::kOgg : TagFormat::kNone;
    case 'b':
      return HasNameEnding(name, ".m4b") ? TagFormat::kMp4 : TagFormat::kNone;
    case 'c':
      return HasNameEnding(name, ".flac") ? TagFormat::kFlac : TagFormat::kNone;
    case 'g':
      return HasNameEnding(name, ".ogg") ? TagFormat::kOgg : TagFormat::kNone;
    case 's':
      return HasNameEnding(name, ".opus") ? TagFormat::kOgg : TagFormat::kNone;
    case 'x':
      return HasNameEnding(name, ".spx") ? TagFormat::kOgg : TagFormat::kNone;
    default:
      return TagFormat::kNone;
  }
}
