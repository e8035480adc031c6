#include "scan/probe.h"

#include "text/str255.h"

bool IsMp3Name(Text path) {
  size_t tail = path.size < kStr255Capacity ? path.size : kStr255Capacity;
  Str255 last = RightPart(MakeStr255(Text{path.data + path.size - tail, tail}), 3);
  return SameText(TextOf(UpperCaseText(last, sys::NameCharset)), TextOf("MP3"));
}

void ProbeFile(const sys::DirSearch& listing, Text path, FileFacts& facts) {
  for (char& byte : facts.trailer) byte = 0;
  facts.size = 0;
  facts.has_tag = false;
  bool is_mp3 = IsMp3Name(path);
  sys::ProbeFile file;
  if (!sys::OpenProbe(file, listing, path, is_mp3)) return;
  facts.size = sys::ProbeSize(file);
  if (is_mp3) {
    bool has_trailer = false;
    if (facts.size >= kTrailerSize) {
      sys::ProbeReadAt(file, facts.size - kTrailerSize, facts.trailer, kTrailerSize);
      has_trailer = facts.trailer[0] == 'T' && facts.trailer[1] == 'A' && facts.trailer[2] == 'G';
    }
    facts.has_tag =
        sys::ReadTagFields(file, facts.size, has_trailer ? facts.trailer : nullptr, facts.tag);
  }
  sys::CloseProbe(file);
}
