#include "scan/probe.h"

#include "text/str255.h"

// The last three bytes, in any case. Only ASCII letters matter: every set spells its
// letters with bytes from 80h up, and none of them is a capital of an ASCII letter.
bool IsMp3Name(Text path) {
  if (path.size < 3) return false;
  const char* last = path.data + path.size - 3;
  return (last[0] | 0x20) == 'm' && (last[1] | 0x20) == 'p' && last[2] == '3';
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
