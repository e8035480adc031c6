#include "tags/tagged_files.h"

namespace {

struct NameEnding {
  const char* ending;
  TagFormat format;
};

// Every ending a format is known by. "mp3" needs no dot: the oldest rule, IsMp3Name's.
const NameEnding kEndings[] = {
    {"mp3", TagFormat::kMp3},        {".flac", TagFormat::kFlac},
    {".ogg", TagFormat::kOgg},       {".oga", TagFormat::kOgg},
    {".opus", TagFormat::kOgg},      {".spx", TagFormat::kOgg},
    {".m4a", TagFormat::kMp4},       {".m4b", TagFormat::kMp4},
    {".m4r", TagFormat::kMp4},       {".mp4", TagFormat::kMp4},
    {".wav", TagFormat::kWav},       {".aif", TagFormat::kAiff},
    {".aiff", TagFormat::kAiff},     {".aifc", TagFormat::kAiff},
    {".dff", TagFormat::kDsdiff},    {".dsf", TagFormat::kDsf},
    {".wv", TagFormat::kWavPack},    {".ape", TagFormat::kMonkeysAudio},
    {".mpc", TagFormat::kMusepack},  {".ofr", TagFormat::kOptimFrog},
    {".ofs", TagFormat::kOptimFrog}, {".tak", TagFormat::kTak},
    {".tta", TagFormat::kTrueAudio}, {".wma", TagFormat::kAsf},
    {".asf", TagFormat::kAsf},
};

size_t SizeOf(const char* ending) {
  size_t size = 0;
  while (ending[size] != 0) ++size;
  return size;
}

}  // namespace

// Only ASCII letters matter: every set spells its letters with bytes from 80h up, and none
// of them is a capital of an ASCII letter.
bool HasNameEnding(Text name, const char* ending) {
  size_t size = SizeOf(ending);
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

// Asked of every name the walk lists, and most names end in none of the endings: the last
// byte is compared first.
TagFormat TagFormatOfName(Text name) {
  if (name.size == 0) return TagFormat::kNone;
  char last = name.data[name.size - 1] | 0x20;
  for (const NameEnding& known : kEndings) {
    if (known.ending[SizeOf(known.ending) - 1] == last && HasNameEnding(name, known.ending)) {
      return known.format;
    }
  }
  return TagFormat::kNone;
}

bool HasId3v1Trailer(TagFormat format) {
  return format == TagFormat::kMp3;
}
