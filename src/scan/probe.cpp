#include "scan/probe.h"

#include "tags/tagged_files.h"

void ReadFileFacts(const sys::DirSearch& listing, Text path, FileFacts& facts) {
  for (char& byte : facts.trailer) byte = 0;
  facts.size = 0;
  facts.has_tag = false;
  TagFormat format = TagFormatOfName(path);
  sys::ProbeFile file;
  if (!sys::OpenProbe(file, listing, path, format != TagFormat::kNone)) return;
  facts.size = sys::ProbeSize(file);
  if (format != TagFormat::kNone) {
    bool has_trailer = false;
    if (HasId3v1Trailer(format) && facts.size >= kTrailerSize) {
      sys::ReadTrailer(file, facts.size, facts.trailer);
      has_trailer = IsId3v1Trailer(facts.trailer);
    }
    facts.has_tag = sys::ReadTagFields(file, facts.size, format,
                                       has_trailer ? facts.trailer : nullptr, facts.tag);
  }
  sys::CloseProbe(file);
}
