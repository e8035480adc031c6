// The systems whose annotation shows the ID3 version 1 trailer alone, its 30-byte fields as
// stored: DOS, Windows and OS/2, whose pages take the bytes of their own code page.
#include "sys/system.h"
#include "tags/id3v1.h"

namespace sys {

bool ReadTagFields(ProbeFile&, FileSize, TagFormat, const char* trailer, TagFields& fields) {
  if (trailer == nullptr) return false;
  fields =
      TagFields{Text{trailer + kTagArtist, kTagFieldSize}, Text{trailer + kTagTitle, kTagFieldSize},
                Text{trailer + kTagAlbum, kTagFieldSize}, false};
  return true;
}

}  // namespace sys
